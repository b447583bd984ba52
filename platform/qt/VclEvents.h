#pragma once

#include "platform/rtl/Export.h"
// Running a control's event handler the way the class library's message loop does: an error
// that escapes the handler goes to the application's error display and the program goes on.

namespace Vcl {

// Shows the exception being handled (call it from a catch block) in the application's error
// display: a message box with the error's text. At most one such box is open at a time; errors
// raised while it is open (a timer that keeps failing behind it) are not shown again on top.
ORVANE_EXPORT void HandleException();

// Calls the handler, if one is bound, with the arguments; errors go to HandleException.
template <class Event, class... Args>
void Fire(const Event& event, Args... args)
{
    if (!event) return;
    try {
        event(args...);
    } catch (...) {
        HandleException();
    }
}

}  // namespace Vcl
