// The companions' help on Linux.
#include "tool/common/SystemHelp.h"

namespace Kestrion {

// COM<n> is looked up in the device directory; when the variable is unset and the entry is
// missing, COM1 stands for /dev/ttyS0, COM2 for /dev/ttyS1, and so on.
constexpr std::string_view kPortNameHelp =
    "the port: COM1 ... (a COM<n> entry of the device directory, /dev or\n"
    "$ORVANECOMM_DEVICE_DIR; without that variable /dev/ttyS<n-1> stands in\n"
    "for a missing entry), a device name such as ttyUSB0, a path such as\n"
    "/dev/ttyUSB0, or a port on another machine: rfc2217://HOST:PORT or\n"
    "tcp://HOST:PORT (see docs/API.md; kestrion-slave waits and connects\n"
    "again when its connection drops)";
// Like every constant here, this constexpr definition has external linkage only because the header
// declared it extern first; without that it would be internal to this file.
constexpr std::string_view kRs485Help =
    "RS-485 direction control: RTS up while sending, by the driver's RS-485\n"
    "mode where it has one, else switched around each send (coarser; see\n"
    "docs/API.md)";
constexpr std::string_view kLowLatencyHelp =
    "ask the driver for low latency and set a USB adapter's latency timer\n"
    "to 1 ms (writing it needs root or a udev rule, see docs/API.md; when\n"
    "it cannot be written, stderr says so and the port opens all the same)";
// Names SIGTERM beside Ctrl-C because the Linux tools stop on either signal; the Windows text
// names Ctrl-C alone.
constexpr std::string_view kCountHelp =
    "how many times to send the request (default 1); 0 sends until Ctrl-C or\n"
    "SIGTERM. Above 1, and for 0, a summary ends the run, on stderr";
constexpr std::string_view kStopHelp = "Ctrl-C or SIGTERM";
// The example port is a bare device name, which the port lookup takes as well as a full path.
constexpr std::string_view kExamplePort = "ttyUSB0";

}  // namespace Kestrion
