#pragma once
// Where serial devices live on this machine. On Linux both roots can be moved by the
// environment, which is how a user maps COM5 onto /dev/ttyUSB0 (a symlink named COM5 in the
// device directory) and how tests build a fake tree.
#include <string>

#include "platform/rtl/Export.h"
#include "platform/rtl/UnicodeString.h"

namespace Serial {

using Rtl::UnicodeString;

// Linux only. ORVANECOMM_DEVICE_DIR, or /dev.
std::string DeviceDirectory();
// Linux only. Whether ORVANECOMM_DEVICE_DIR names the device directory: then the port names are
// that directory's entries and nothing else.
bool DeviceDirectoryGiven();
// Linux only. ORVANECOMM_SYSFS_ROOT, or /sys.
std::string SysfsRoot();

// The device path opened for a port name. A network name (SCHEME://..., see net/NetName.h)
// stands as it is everywhere. On Windows: \\.\<name>, unless the name begins with '\' or '/'
// (then it stands as it is). On Linux:
// - a name that begins with '/' is used as it stands;
// - otherwise <device directory>/<name> when the directory has that entry, even a link whose
//   target is gone (the open then fails);
// - otherwise, for COM<n> (see ComNumber), /dev/ttyS<n-1>, the usual place of COM ports on
//   Linux, but only when no device directory was given (DeviceDirectoryGiven): a name missing
//   from a directory the user chose does not exist, and must not open the console's UART;
// - otherwise <device directory>/<name> (which then fails to open).
ORVANE_EXPORT std::string DevicePathFor(const UnicodeString& portName);

}  // namespace Serial
