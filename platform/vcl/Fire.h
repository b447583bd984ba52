#pragma once
// Running a control's event handler the way the class library's message loop does: an error
// that escapes the handler goes to the application's error display and the program goes on.
// The GUI binding in use declares and defines HandleException (platform/qt/VclEvents.h,
// platform/win32ui/VclEvents.h), showing the error through ShowHandledException.
#include "platform/rtl/Export.h"
#include "platform/rtl/UnicodeString.h"

namespace Vcl {

void HandleException();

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

// Shows the exception being handled (call it from a catch block) with show: the error's text
// (empty for an exception that is neither ours nor the standard library's). At most one is
// shown at a time; errors raised while show runs (a timer that keeps failing behind its box)
// are not shown again on top.
ORVANE_EXPORT void ShowHandledException(void (*show)(const Rtl::UnicodeString& message));

}  // namespace Vcl
