// The serving thread's wait on Linux: the events' descriptors in one ppoll, whose time-out is
// exact to the nanosecond (the frame silence is below a millisecond's resolution at high rates).
#include "tool/slave/ServerWait.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>

namespace Kestrion {

TServerWake WaitForServerWake(Rtl::TEvent& stop, Rtl::TEvent& received, Rtl::TEvent& gone,
                              const TSlaveServer::TClock::time_point* deadline, const TSlaveServer::TNow& now)
{
    pollfd fds[] = {{stop.Fd(), POLLIN, 0}, {received.Fd(), POLLIN, 0}, {gone.Fd(), POLLIN, 0}};
    for (;;) {
        timespec timeout{};
        if (deadline != nullptr) {
            const auto left = std::max(*deadline - now(), TSlaveServer::TClock::duration::zero());
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            timeout = {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        }
        const int r = ppoll(fds, 3, deadline != nullptr ? &timeout : nullptr, nullptr);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return TServerWake::Silence;
        if ((fds[0].revents & POLLIN) && stop.Acquire()) return TServerWake::Stop;
        if ((fds[2].revents & POLLIN) && gone.Acquire()) return TServerWake::Gone;
        if ((fds[1].revents & POLLIN) && received.Acquire()) return TServerWake::Received;
    }
}

}  // namespace Kestrion
