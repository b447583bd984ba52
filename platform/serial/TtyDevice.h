#pragma once
// The serial device on a POSIX terminal (a serial port, a USB adapter, a pseudo-terminal).
#include <string>

#include "SerialDevice.h"
#include "platform/serial/SystemDevice.h"

namespace Serial {

}  // namespace Serial
