#pragma once
// The command line of orvane-bus and its help text.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tool/common/LineSettings.h"

namespace Kestrion {

struct TBusOptions {
    unsigned Members = 0;         // --members N: 2 to kMaxBusMembers, required
    std::string LinkDir;          // --link DIR: where the members' symlinks go, required
    std::string Prefix;           // --prefix TEXT: the symlinks are DIR/TEXT1 ... DIR/TEXTN
    TLineSettings Line;           // --baud, --parity, --data-bits, --stop-bits: the pace
    double Noise = 0;             // --noise RATE: bit error rate, 0 to 1
    std::optional<std::uint32_t> Seed;  // --seed N: of the noise; none: a new one each run
    bool Verbose = false;         // --verbose: log every write with its time
    bool Help = false;            // --help
};

constexpr unsigned kMaxBusMembers = 32;

struct TBusCommandLine {
    TBusOptions Options;
    std::string Error;  // empty when the line is sound
};

TBusCommandLine ParseBusCommandLine(const std::vector<std::string_view>& args);

std::string BusUsage();

}  // namespace Kestrion
