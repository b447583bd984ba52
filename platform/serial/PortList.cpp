#include "platform/serial/PortList.h"

#include <dirent.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "platform/serial/DevicePaths.h"

namespace Serial {

namespace {

// The legacy 8250 ports exist whether or not there is hardware; only a known UART type tells.
bool ListSysfsTtys(std::vector<UnicodeString>& names)
{
    const std::string classDir = SysfsRoot() + "/class/tty";
    DIR* dir = opendir(classDir.c_str());
    if (dir == nullptr) return false;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string base = classDir + "/" + name;
        struct stat link;
        if (lstat((base + "/device").c_str(), &link) != 0) continue;
        if (name.rfind("ttyS", 0) == 0) {
            std::ifstream type(base + "/type");
            int uartType = 0;
            if (!(type >> uartType) || uartType == 0) continue;
        }
        names.push_back(Rtl::FromUtf8(name));
    }
    closedir(dir);
    return true;
}

bool ListComAliases(std::vector<UnicodeString>& names)
{
    const std::string deviceDir = DeviceDirectory();
    DIR* dir = opendir(deviceDir.c_str());
    if (dir == nullptr) return false;
    while (const dirent* entry = readdir(dir)) {
        if (ComNumber(entry->d_name) > 0) names.push_back(Rtl::FromUtf8(entry->d_name));
    }
    closedir(dir);
    return true;
}

}  // namespace

bool ListSystemPorts(std::vector<UnicodeString>& names)
{
    const bool sysfs = ListSysfsTtys(names);
    const bool aliases = ListComAliases(names);
    return sysfs || aliases;
}

}  // namespace Serial
