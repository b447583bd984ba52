#pragma once
// The command line of kestrion-cli.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/UnicodeString.h"
#include "tool/common/LineSettings.h"
#include "tool/common/ModbusDecode.h"

namespace Kestrion {

using Rtl::UnicodeString;

struct TCliOptions {
    UnicodeString Port;
    TLineSettings Line;         // 9600 baud 8N1, as the window opens the port
    int Expect = 0;             // bytes to take from a reply; 0 derives them from the function code
    int Count = 1;              // how many times the frame is sent; 0 until stopped
    unsigned Interval = 100;    // ms from one send to the next, at least
    unsigned Timeout = 1000;    // ms to wait for each reply
    unsigned Turnaround = 100;  // ms to wait after a broadcast, which has no reply
    bool Decode = false;        // a line reading each reply after its RX line
    TRegisterFormat Format = TRegisterFormat::Plain;
    bool Timing = false;        // the response time after each RX line
    UnicodeString Request;      // the HEX arguments, joined by spaces
    // --scan: which addresses answer, at which of the line settings, instead of a request.
    bool Scan = false;
    std::vector<unsigned> ScanAddresses;      // --addresses: default 1 to 247
    std::vector<TLineSettings> ScanLines;     // every --baud with every --parity of the lists
    std::uint8_t ScanFunction = 3;            // --scan-with 3, 17 or 43
    bool TurnaroundGiven = false;             // else a scan takes it from the first answer
    bool Help = false;
    bool Version = false;
};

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
