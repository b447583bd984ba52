#include "platform/serial/DevicePaths.h"

#include "platform/serial/net/NetName.h"

namespace Serial {

// A name that is already a path (\\.\COM10, or an in-process device's /name) stands as it is.
std::string DevicePathFor(const UnicodeString& portName)
{
    const std::string name = Rtl::ToUtf8(portName);
    if ((!name.empty() && (name[0] == '/' || name[0] == '\\')) || Net::IsNetName(name)) return name;
    return "\\\\.\\" + name;
}

}  // namespace Serial
