#include "platform/serial/DevicePaths.h"

#include "platform/serial/net/NetName.h"

#include <sys/stat.h>

#include <cstdlib>

#include "platform/serial/ComName.h"

namespace Serial {

namespace {

std::string FromEnvironment(const char* variable, const char* fallback)
{
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0' ? std::string(value) : std::string(fallback);
}

// True when the directory holds an entry of that name, whether or not a link leads anywhere:
// a COM5 link whose adapter was pulled is still COM5, and opening it must fail.
bool HasEntry(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

}  // namespace

std::string DeviceDirectory()
{
    return FromEnvironment("ORVANECOMM_DEVICE_DIR", "/dev");
}

bool DeviceDirectoryGiven()
{
    const char* value = std::getenv("ORVANECOMM_DEVICE_DIR");
    return value != nullptr && *value != '\0';
}

std::string SysfsRoot()
{
    return FromEnvironment("ORVANECOMM_SYSFS_ROOT", "/sys");
}

std::string DevicePathFor(const UnicodeString& portName)
{
    const std::string name = Rtl::ToUtf8(portName);
    if ((!name.empty() && name[0] == '/') || Net::IsNetName(name)) return name;
    const std::string inDirectory = DeviceDirectory() + "/" + name;
    if (HasEntry(inDirectory)) return inDirectory;
    if (const int n = ComNumber(portName); n >= 1 && !DeviceDirectoryGiven()) return "/dev/ttyS" + std::to_string(n - 1);
    return inDirectory;
}

}  // namespace Serial
