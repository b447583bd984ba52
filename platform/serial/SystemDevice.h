#pragma once
// The system's own serial device, behind OpenDevice: a terminal device on Linux, a COM device
// on Windows.
#include <string>

#include "platform/serial/SerialDevice.h"

namespace Serial {

// Opens the device at path for this process alone; nullptr when it does not exist, is not a
// serial device or is already open.
TSerialDevice* OpenSystemDevice(const std::string& path);

}  // namespace Serial
