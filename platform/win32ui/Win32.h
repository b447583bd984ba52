#pragma once
// The system's declarations for the binding's sources, and the few helpers they share.
#include <windows.h>
#include <commctrl.h>
#include <windowsx.h>

#include <string>

#include "platform/rtl/UnicodeString.h"

namespace Win32Ui {

inline const wchar_t* Wide(const Rtl::UnicodeString& text)
{
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

// The window's text, as GetWindowTextW gives it.
Rtl::UnicodeString WindowText(HWND window);

// The brush of a solid colour, made once per colour and kept for the program's life.
HBRUSH SolidBrush(COLORREF color);

// Registers a window class of the binding (once) whose procedure is DefWindowProcW: the binding
// takes the messages by subclassing, as for the system's classes.
void RegisterClassOnce(const wchar_t* name, HCURSOR cursor);

}  // namespace Win32Ui
