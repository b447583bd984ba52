// The description of a port on Windows: its name and the device the engine opens; what sysfs
// tells on Linux (maker, USB ids, links) is left empty.
#include "comm/PortDescription.h"

#include "platform/serial/DevicePaths.h"

namespace OrvaneComm32 {

TCommPortDescription DescribePort(const UnicodeString& name)
{
    TCommPortDescription port;
    port.Name = name;
    port.DevicePath = Serial::DevicePathFor(name);
    return port;
}

}  // namespace OrvaneComm32
