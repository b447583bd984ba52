#pragma once
// The system's event object behind an Rtl::TEvent, for the Windows files that wait on it
// together with the system's own objects. Include <windows.h> first.
#include "platform/rtl/Event.h"

namespace Rtl {

inline HANDLE EventHandle(const TEvent& event)
{
    return LongToHandle(event.Fd());
}

}  // namespace Rtl
