#pragma once
// The message box and the shell's open, as the window logic calls them whatever the binding:
// here the Win32 binding's (platform/win32ui/MessageDialogs.h).
#include "platform/win32ui/MessageDialogs.h"

namespace Vcl {

using Win32Ui::ShellOpen;
using Win32Ui::ShowMessage;

}  // namespace Vcl
