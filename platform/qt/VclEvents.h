#pragma once
// Running a control's event handler (platform/vcl/Fire.h) on the Qt binding.
#include "platform/rtl/Export.h"

namespace Vcl {

// Shows the exception being handled (call it from a catch block) in the application's error
// display: a message box with the error's text. At most one such box is open at a time; errors
// raised while it is open (a timer that keeps failing behind it) are not shown again on top.
ORVANE_EXPORT void HandleException();

}  // namespace Vcl

#include "platform/vcl/Fire.h"
