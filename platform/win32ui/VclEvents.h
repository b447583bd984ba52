#pragma once
// Running a control's event handler (platform/vcl/Fire.h) on the Win32 binding.

namespace Vcl {

// As platform/qt/VclEvents.h's: the error's text in a message box, one at a time.
void HandleException();

}  // namespace Vcl

#include "platform/vcl/Fire.h"
