/*
 * Helpers the binding's sources share: reading a window's text, keeping one solid brush per
 * colour, and registering a window class only when the module lacks it.
 */
#include "platform/win32ui/Win32.h"

#include <map>

namespace Win32Ui {

Rtl::UnicodeString WindowText(HWND window)
{
    Rtl::UnicodeString text(static_cast<std::size_t>(GetWindowTextLengthW(window)), u'\0');
    // The buffer size plus one leaves room for the terminator, and the resize trims to the count
    // actually copied.
    if (!text.empty()) text.resize(static_cast<std::size_t>(GetWindowTextW(window, reinterpret_cast<wchar_t*>(text.data()), static_cast<int>(text.size()) + 1)));
    return text;
}

HBRUSH SolidBrush(COLORREF color)
{
    static std::map<COLORREF, HBRUSH> brushes;
    HBRUSH& brush = brushes[color];
    // The map's first lookup of a colour inserts a null brush, so each colour is created only
    // once.
    if (brush == nullptr) brush = CreateSolidBrush(color);
    return brush;
}

void RegisterClassOnce(const wchar_t* name, HCURSOR cursor)
{
    WNDCLASSEXW known{};
    known.cbSize = sizeof known;
    if (GetClassInfoExW(GetModuleHandleW(nullptr), name, &known)) return;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = cursor;
    wc.lpszClassName = name;
    RegisterClassExW(&wc);
}

}  // namespace Win32Ui
