#pragma once
// Where the names of the machine's serial ports come from.
#include <vector>

#include "platform/rtl/UnicodeString.h"

namespace Serial {

using Rtl::UnicodeString;

// Appends the names of the machine's serial ports to names, in the order the system gives
// them; false when no source of names could be read.
// - Windows: the text (REG_SZ) data of the values under
//   HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM, each up to its first zero character and
//   once; values of other types, values that cannot be read whole (name above 255 characters,
//   data above 512 bytes) and empty names are left out, and the values after them still read.
// - Linux: every tty class entry backed by a device (the legacy 8250 ports only when their UART
//   type is known), and the COM<n> entries of the device directory (how users give ports their
//   Windows names).
bool ListSystemPorts(std::vector<UnicodeString>& names);

}  // namespace Serial
