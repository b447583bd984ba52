// The description of a port on Linux, from sysfs and the device directory.
#include "comm/PortDescription.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>

#include <fstream>

#include "platform/serial/DevicePaths.h"

namespace OrvaneComm32 {

namespace {

// The path with every link followed; empty when it does not lead anywhere.
std::string Resolved(const std::string& path)
{
    char buffer[PATH_MAX];
    return realpath(path.c_str(), buffer) != nullptr ? std::string(buffer) : std::string();
}

// The first line of a sysfs attribute; empty when there is none.
std::string Attribute(const std::string& folder, const char* name)
{
    std::ifstream file(folder + "/" + name);
    std::string line;
    std::getline(file, line);
    return line;
}

std::string BaseName(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Parent(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
}

// The entry of <device directory>/serial/<kind> that leads to the device.
std::string LinkTo(const std::string& kind, const std::string& device)
{
    const std::string folder = Serial::DeviceDirectory() + "/serial/" + kind;
    std::string found;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string path = folder + "/" + entry->d_name;
            if (entry->d_name[0] != '.' && Resolved(path) == device) {
                found = path;
                break;
            }
        }
        closedir(dir);
    }
    return found;
}

// From the tty's device folder up to the USB device (the first folder with an idVendor), no
// higher than the sysfs root; the folder below it is the interface.
void DescribeUsb(const std::string& deviceFolder, const std::string& root, TCommPortDescription& port)
{
    std::string below;
    for (std::string folder = deviceFolder; folder.size() > root.size(); below = folder, folder = Parent(folder)) {
        if (Attribute(folder, "idVendor").empty()) continue;
        port.VendorId = Attribute(folder, "idVendor");
        port.ProductId = Attribute(folder, "idProduct");
        port.SerialNumber = Attribute(folder, "serial");
        port.Manufacturer = Attribute(folder, "manufacturer");
        port.Product = Attribute(folder, "product");
        if (!below.empty()) port.Interface = Attribute(below, "bInterfaceNumber");
        return;
    }
}

}  // namespace

TCommPortDescription DescribePort(const UnicodeString& name)
{
    TCommPortDescription port;
    port.Name = name;
    const std::string opened = Serial::DevicePathFor(name);
    const std::string device = Resolved(opened);
    port.DevicePath = device.empty() ? opened : device;
    port.Present = !device.empty();
    if (device.empty()) return port;
    port.ById = LinkTo("by-id", device);
    port.ByPath = LinkTo("by-path", device);
    const std::string classEntry = Serial::SysfsRoot() + "/class/tty/" + BaseName(device);
    const std::string deviceFolder = Resolved(classEntry + "/device");
    if (deviceFolder.empty()) return port;
    port.Driver = BaseName(Resolved(deviceFolder + "/driver"));
    DescribeUsb(deviceFolder, Resolved(Serial::SysfsRoot()), port);
    return port;
}

}  // namespace OrvaneComm32
