// The serving thread's wait on Windows: the events in one wait of the system's, whose time-out
// is in whole milliseconds, rounded up so that the silence has passed when it ends.
#include "tool/slave/ServerWait.h"

#include <algorithm>

namespace Kestrion {

TServerWake WaitForServerWake(Rtl::TEvent& stop, Rtl::TEvent& received, Rtl::TEvent& gone,
                              const TSlaveServer::TClock::time_point* deadline, const TSlaveServer::TNow& now)
{
    int timeoutMs = Rtl::kInfinite;
    if (deadline != nullptr) {
        const auto left = std::max(*deadline - now(), TSlaveServer::TClock::duration::zero());
        timeoutMs = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
    }
    // The lowest index wins when several are signalled.
    switch (Rtl::WaitForAny({&stop, &gone, &received}, timeoutMs)) {
    case 0: return TServerWake::Stop;
    case 1: return TServerWake::Gone;
    case 2: return TServerWake::Received;
    default: return TServerWake::Silence;
    }
}

}  // namespace Kestrion
