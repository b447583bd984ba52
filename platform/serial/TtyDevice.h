#pragma once
// The serial device on a POSIX terminal (a serial port, a USB adapter, a pseudo-terminal).
#include <string>

#include "platform/serial/SerialDevice.h"

namespace Serial {

// Opens the terminal at path exclusively, in raw mode; nullptr when it cannot.
TSerialDevice* OpenTtyDevice(const std::string& path);

}  // namespace Serial
