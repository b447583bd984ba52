#pragma once
// The message box and the shell's open, as the window logic calls them whatever the binding:
// here the Qt binding's (platform/qt/MessageDialogs.h).
#include "platform/qt/MessageDialogs.h"

namespace Vcl {

using QtPlatform::ShellOpen;
using QtPlatform::ShowMessage;

}  // namespace Vcl
