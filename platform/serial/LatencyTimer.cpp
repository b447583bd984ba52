#include "platform/serial/LatencyTimer.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>

#include "platform/serial/DevicePaths.h"

namespace Serial {

namespace {

// The device's own name (ttyUSB0), after following links; the path's last part when it cannot
// be followed.
std::string TtyName(const std::string& devicePath)
{
    const std::unique_ptr<char, decltype(&std::free)> real(realpath(devicePath.c_str(), nullptr), &std::free);
    const std::string path = real ? std::string(real.get()) : devicePath;
    return path.substr(path.find_last_of('/') + 1);
}

}  // namespace

TLatencyTimer SetLatencyTimer(const std::string& devicePath, int ms, std::string& file)
{
    file = SysfsRoot() + "/bus/usb-serial/devices/" + TtyName(devicePath) + "/latency_timer";
    if (access(file.c_str(), F_OK) != 0) {
        file.clear();
        return TLatencyTimer::None;
    }
    std::ofstream timer(file);
    timer << ms << '\n';
    timer.flush();
    return timer ? TLatencyTimer::Set : TLatencyTimer::NotWritable;
}

}  // namespace Serial
