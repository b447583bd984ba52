// Windows has no device directory whose entries the kernel tells of: a watch cannot be made, as
// where Linux cannot watch the directory (DeviceDirectoryWatch.h), and whoever makes one keeps
// the port list as it was made.
#include "platform/serial/DeviceDirectoryWatch.h"

#include <system_error>

namespace Serial {

TDeviceDirectoryWatch::TDeviceDirectoryWatch() : fd_(-1)
{
    throw std::system_error(std::make_error_code(std::errc::function_not_supported), "no device directory to watch");
}

TDeviceDirectoryWatch::~TDeviceDirectoryWatch() = default;

bool TDeviceDirectoryWatch::WaitForChange(Rtl::TEvent&)
{
    return false;
}

}  // namespace Serial
