#pragma once
// Running a control's event handler as platform/qt/VclEvents.h says, on the Win32 binding.

namespace Vcl {

void HandleException();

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
