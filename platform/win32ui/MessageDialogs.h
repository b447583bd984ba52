#pragma once
// Message boxes (MessageBoxW), the application's error display, the shell's open
// (ShellExecuteW) and the save-file dialog on Win32, with the contracts and test seams of
// platform/qt/MessageDialogs.h (of its seams, the message box's: ShowMessage and ShowException
// reach it too).
#include <functional>

#include "platform/rtl/UnicodeString.h"
#include "platform/win32ui/VclControls.h"

namespace Win32Ui {

using Rtl::UnicodeString;
using Vcl::TWindowHandle;

struct TMessageBoxRequest {
    TWindowHandle Parent;
    UnicodeString Text;
    UnicodeString Caption;
    unsigned Flags;  // the system's MB_ flags
};

int ShowMessageBox(TWindowHandle parent, const UnicodeString& text, const UnicodeString& caption, unsigned flags);
void ShowMessage(const UnicodeString& text);
void ShowException(const UnicodeString& message);
bool ShellOpen(const UnicodeString& address);
UnicodeString AskSaveFileName(TWindowHandle parent, const UnicodeString& caption, const UnicodeString& suggested);

using TMessageBoxHandler = std::function<int(const TMessageBoxRequest&)>;
void SetMessageBoxHandler(TMessageBoxHandler handler);

}  // namespace Win32Ui
