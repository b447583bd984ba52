#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/serial/ComName.h"
#include "platform/serial/DevicePaths.h"
#include "comm/TOrvaneComm32.h"

namespace OrvaneComm32 {

namespace {

// The machine's serial devices: every tty class entry backed by a device, except the legacy
// 8250 ports whose UART type is unknown (they exist whether or not there is hardware).
bool ListSysfsTtys(TStringList& list)
{
    const std::string classDir = Serial::SysfsRoot() + "/class/tty";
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
        list.Add(Rtl::FromUtf8(name));
    }
    closedir(dir);
    return true;
}

// COM<n> entries in the device directory: how users give ports their Windows names. Only
// names written as the engine writes them: it stores "COM 4" or "COM07" as COM4 or COM7 and
// would open another device than the one listed.
bool ListComAliases(TStringList& list)
{
    const std::string deviceDir = Serial::DeviceDirectory();
    DIR* dir = opendir(deviceDir.c_str());
    if (dir == nullptr) return false;
    while (const dirent* entry = readdir(dir)) {
        const UnicodeString name = Rtl::FromUtf8(entry->d_name);
        const int portNo = TCommSerialPortInfo::PortNo(name);
        if (portNo > 0 && name == TCommSerialPortInfo::PortName(portNo)) list.Add(name);
    }
    closedir(dir);
    return true;
}

}  // namespace

TCommSerialPortInfo::TCommSerialPortInfo() : PortList(new TStringList)
{
    Refresh();
}

TCommSerialPortInfo::~TCommSerialPortInfo()
{
    delete PortList;
}

void TCommSerialPortInfo::Refresh()
{
    PortList->Clear();
    ListFromSystem();
    if (PortList->Count() == 0) {
        for (int n = 1; n <= 4; ++n) PortList->Add(PortName(n));
    }
}

void TCommSerialPortInfo::ListFromSystem()
{
    TStringList found;
    const bool sysfs = ListSysfsTtys(found);
    const bool aliases = ListComAliases(found);
    if (!sysfs && !aliases) return;  // no source could be read: the list stays as it was
    PortList->Clear();
    for (int i = 0; i < found.Count(); ++i) PortList->Add(found[i]);
    PortList->CustomSort(PortListSortCompare);
}

int TCommSerialPortInfo::PortNo(const UnicodeString& name)
{
    return Serial::ComNumber(name);
}

UnicodeString TCommSerialPortInfo::PortName(int portNo)
{
    return portNo > 0 ? u"COM" + Rtl::FromUtf8(std::to_string(portNo)) : UnicodeString();
}

int TCommSerialPortInfo::PortListSortCompare(TStringList* list, int index1, int index2)
{
    const UnicodeString& s1 = (*list)[index1];
    const UnicodeString& s2 = (*list)[index2];
    const int a = PortNo(s1);
    const int b = PortNo(s2);
    if (a > 0 && b > 0) return a < b ? -1 : a > b ? 1 : 0;
    if (a != b) return b < a ? -1 : 1;
    return s1.compare(s2);
}

}  // namespace OrvaneComm32
