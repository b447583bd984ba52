#include "platform/serial/DevicePaths.h"

#include <sys/stat.h>

#include <cstdlib>

namespace Serial {

namespace {

std::string FromEnvironment(const char* variable, const char* fallback)
{
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0' ? std::string(value) : std::string(fallback);
}

bool Exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// n for a name COM<n> with n >= 1, written with decimal digits only; 0 otherwise.
unsigned long ComNumber(const std::string& name)
{
    if (name.size() < 4 || name.size() > 12 || name.compare(0, 3, "COM") != 0) return 0;
    unsigned long n = 0;
    for (size_t i = 3; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return 0;
        n = n * 10 + static_cast<unsigned long>(name[i] - '0');
    }
    return n;
}

}  // namespace

std::string DeviceDirectory()
{
    return FromEnvironment("ORVANECOMM_DEVICE_DIR", "/dev");
}

std::string SysfsRoot()
{
    return FromEnvironment("ORVANECOMM_SYSFS_ROOT", "/sys");
}

std::string DevicePathFor(const UnicodeString& portName)
{
    const std::string name = Rtl::ToUtf8(portName);
    if (!name.empty() && name[0] == '/') return name;
    const std::string inDirectory = DeviceDirectory() + "/" + name;
    if (Exists(inDirectory)) return inDirectory;
    if (const unsigned long n = ComNumber(name); n >= 1) return "/dev/ttyS" + std::to_string(n - 1);
    return inDirectory;
}

}  // namespace Serial
