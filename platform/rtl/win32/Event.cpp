// Events on the system's event objects; several are waited for with WaitForMultipleObjects.
#include <windows.h>

#include <system_error>

#include "platform/rtl/win32/EventHandle.h"

namespace Rtl {

TEvent::TEvent(bool manualReset, bool initialState)
    : fd_(HandleToLong(CreateEventW(nullptr, manualReset, initialState, nullptr))), manualReset_(manualReset)
{
    if (fd_ == 0) throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), "CreateEventW");
}

TEvent::~TEvent()
{
    CloseHandle(EventHandle(*this));
}

void TEvent::Set()
{
    SetEvent(EventHandle(*this));
}

void TEvent::Reset()
{
    ResetEvent(EventHandle(*this));
}

bool TEvent::IsSet() const
{
    if (WaitForSingleObject(EventHandle(*this), 0) != WAIT_OBJECT_0) return false;
    // Looking consumed the signal of an auto-reset event: give it back.
    if (!manualReset_) SetEvent(EventHandle(*this));
    return true;
}

// The system's wait has already consumed the signal of an auto-reset event.
bool TEvent::Acquire()
{
    return true;
}

bool TEvent::Wait(int timeoutMs)
{
    return WaitForAny({this}, timeoutMs) == 0;
}

int WaitForAny(std::initializer_list<TEvent*> events, int timeoutMs)
{
    HANDLE handles[8] = {};
    DWORD n = 0;
    for (TEvent* e : events) {
        if (n == 8) break;
        handles[n++] = EventHandle(*e);
    }
    const DWORD r = WaitForMultipleObjects(n, handles, FALSE, timeoutMs == kInfinite ? INFINITE : static_cast<DWORD>(timeoutMs));
    if (r < WAIT_OBJECT_0 + n) return static_cast<int>(r - WAIT_OBJECT_0);
    return r == WAIT_TIMEOUT ? kWaitTimeout : kWaitFailed;
}

}  // namespace Rtl
