#include "platform/serial/DevicePaths.h"

namespace Serial {

std::string DevicePathFor(const UnicodeString& portName)
{
    return "\\\\.\\" + Rtl::ToUtf8(portName);
}

}  // namespace Serial
