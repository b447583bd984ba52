#include "platform/serial/PortList.h"

#include <dirent.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "platform/serial/ComName.h"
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

// Only names written as the engine writes them: it stores "COM 4" or "COM07" as COM4 or COM7
// and would open another device than the one listed.
bool ListComAliases(std::vector<UnicodeString>& names)
{
    const std::string deviceDir = DeviceDirectory();
    DIR* dir = opendir(deviceDir.c_str());
    if (dir == nullptr) return false;
    while (const dirent* entry = readdir(dir)) {
        const UnicodeString name = Rtl::FromUtf8(entry->d_name);
        const int portNo = ComNumber(name);
        if (portNo > 0 && entry->d_name == "COM" + std::to_string(portNo)) names.push_back(name);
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
