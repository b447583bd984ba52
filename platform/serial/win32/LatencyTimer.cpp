// Windows keeps a USB adapter's latency timer among its driver's settings, out of the engine's
// reach: no device has one here.
#include "platform/serial/LatencyTimer.h"

namespace Serial {

TLatencyTimer SetLatencyTimer(const std::string&, int, std::string&)
{
    return TLatencyTimer::None;
}

}  // namespace Serial
