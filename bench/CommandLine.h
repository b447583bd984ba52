#pragma once
// A benchmark's command line, checked before anything runs: --help tells the usage, what the
// benchmark measures and its options; an unknown option, a missing value or an operand too many
// is a usage fault. The program reads the values itself.
#include <cstddef>
#include <span>

#include "tool/common/OptionReader.h"

namespace Bench {

// -1 when the benchmark is to run; otherwise the exit status: 0 after --help (the text on
// stdout), 2 after a fault (the fault and the usage on stderr). usage is the line after
// "usage: ", what the lines that tell what it measures.
int CheckCommandLine(int argc, char** argv, const char* usage, const char* what,
                     std::span<const Kestrion::TOptionSpec> options = {}, std::size_t maxOperands = 0);

}  // namespace Bench
