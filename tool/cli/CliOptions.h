#pragma once
// The command line of kestrion-cli.
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/UnicodeString.h"

namespace Kestrion {

using Rtl::UnicodeString;

struct TCliOptions {
    UnicodeString Port;
    int BaudIndex = 6;          // position in kBaudRates, as the window's baud-rate list: 9600
    int Expect = 0;             // bytes to take from a reply; 0 derives them from the function code
    int Count = 1;              // how many times the frame is sent
    unsigned Interval = 100;    // ms from one send to the next, at least
    unsigned Timeout = 1000;    // ms to wait for each reply
    UnicodeString Request;      // the HEX arguments, joined by spaces
    bool Help = false;
    bool Version = false;
};

// The rates the window offers, in its order; the position is the component's TBaudRate.
inline constexpr int kBaudRates[] = {110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200, 128000, 256000};

// Parses argv[1..]: the options in "--name value" or "--name=value" form, anywhere among the
// HEX arguments; "--" ends the options. Returns the options, or the error text for a usage error.
struct TCliParse {
    std::optional<TCliOptions> Options;
    std::string Error;
};
TCliParse ParseCliOptions(const std::vector<std::string>& args);

// The --help text.
std::string CliUsage();

}  // namespace Kestrion
