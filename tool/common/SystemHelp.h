#pragma once
// The parts of the companions' help that tell what the system they are built for does: which
// device a port name opens, what the RS-485 and low-latency modes come to there, and what ends
// a run. SystemHelp.cpp holds Linux's, win32/SystemHelp.cpp Windows'.
#include <string_view>

namespace Kestrion {

// --port's help: the names a port may be given.
extern const std::string_view kPortNameHelp;
// --rs485's help.
extern const std::string_view kRs485Help;
// --low-latency's help.
extern const std::string_view kLowLatencyHelp;
// --count's help, which tells what ends a run that sends until it is stopped.
extern const std::string_view kCountHelp;
// A port name for the examples.
extern const std::string_view kExamplePort;

}  // namespace Kestrion
