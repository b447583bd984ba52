// Ports on other machines are not offered on Windows yet: a network name is read, and refused
// with the reason.
#include "platform/serial/net/NetDevice.h"

#include "platform/serial/net/NetName.h"

namespace Serial::Net {

TSerialDevice* OpenNetDevice(const std::string& name)
{
    TNetName parsed;
    std::string failure;
    if (ParseNetName(name, parsed, failure))
        failure = "ports on other machines (rfc2217://, tcp://) are not available on Windows in this version";
    SetFailureText(failure);
    return nullptr;
}

}  // namespace Serial::Net
