#pragma once
// The command line of kestrion-monitor and its help text.
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "tool/common/LineSettings.h"
#include "tool/common/ModbusDecode.h"

namespace Kestrion {

struct TMonitorOptions {
    std::string Port;                              // --port NAME (or --device): required
    TLineSettings Line;                            // --baud, --parity, --data-bits, --stop-bits
    std::chrono::microseconds Tolerance{1000};     // --tolerance MS: the listener's clock margin
    std::chrono::milliseconds Timeout{1000};       // --timeout MS: the response time-out
    std::string CsvFile;                           // --csv FILE: one row per event
    bool Json = false;                             // --json: one object per event on stdout
    TRegisterFormat Format = TRegisterFormat::Plain;  // --format F: registers in the values
    bool Help = false;                             // --help
};

struct TMonitorCommandLine {
    TMonitorOptions Options;
    std::string Error;  // empty when the line is sound
};

TMonitorCommandLine ParseMonitorCommandLine(const std::vector<std::string_view>& args);

std::string MonitorUsage();

}  // namespace Kestrion
