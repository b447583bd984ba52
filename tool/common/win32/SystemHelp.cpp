// The companions' help on Windows.
#include "tool/common/SystemHelp.h"

namespace Kestrion {

// The doubled backslashes print as \\.\COM<n>, the device-namespace path that Windows opens for a
// port.
constexpr std::string_view kPortNameHelp =
    "the port: COM1, COM2, ... (opened as \\\\.\\COM<n>), another name the\n"
    "serial drivers register, or a device path such as \\\\.\\COM10";
// Here the driver's own RTS toggle keeps its own timing, so --rs485-delays only affect the
// fallback that switches around each send.
constexpr std::string_view kRs485Help =
    "RS-485 direction control: RTS up while sending, by the driver's RTS\n"
    "toggle where it takes it (by its own timing: --rs485-delays do not\n"
    "apply there), else switched around each send (coarser; see docs/API.md)";
constexpr std::string_view kLowLatencyHelp =
    "ask the driver for low latency. Windows keeps a USB adapter's latency\n"
    "timer among the driver's settings (the port's advanced properties),\n"
    "out of the tool's reach: stderr says so and the port opens all the same";
// Names Ctrl-C alone as the stop.
constexpr std::string_view kCountHelp =
    "how many times to send the request (default 1); 0 sends until Ctrl-C.\n"
    "Above 1, and for 0, a summary ends the run, on stderr";
// COM3 for the examples, where Linux's text uses ttyUSB0.
constexpr std::string_view kExamplePort = "COM3";

}  // namespace Kestrion
