#include "TtyDevice.h"

namespace Serial {

TSerialDevice* OpenTtyDevice(const std::string&)
{
    return nullptr;
}

}  // namespace Serial
