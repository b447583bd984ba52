#pragma once
// The serving thread's wait for what it serves on: ServerWait.cpp holds Linux's (one ppoll, to
// the nanosecond), win32/ServerWait.cpp Windows' (the system's wait for several objects, to the
// millisecond, rounded up).
#include "platform/rtl/Event.h"
#include "tool/slave/SlaveServer.h"

namespace Kestrion {

enum class TServerWake { Stop, Received, Gone, Silence };

// Waits for stop, received, gone or (when given) the deadline by the clock now; stop before
// gone before received when several are signalled. A wait that fails is taken as the deadline.
TServerWake WaitForServerWake(Rtl::TEvent& stop, Rtl::TEvent& received, Rtl::TEvent& gone,
                              const TSlaveServer::TClock::time_point* deadline, const TSlaveServer::TNow& now);

}  // namespace Kestrion
