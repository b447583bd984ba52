#pragma once
// The command line of kestrion-slave and its help text.
#include <string>
#include <vector>

#include "tool/common/LineSettings.h"

namespace Kestrion {

struct TSlaveOptions {
    std::string Device;                  // --port (or --device) NAME: a port name as the engine names ports, or a path
    std::string PtyLink;                 // --pty PATH: make a pseudo-terminal, symlinked at PATH
    std::vector<unsigned> Addresses{1};  // --address N[,N...]: 1 to 247 each, in the order given
    TLineSettings Line;                  // --baud, --parity, --data-bits, --stop-bits
    unsigned Interval = 0;               // --interval MS: the silence that ends a request, 1 to 10000; 0: the line's own
    std::string MapFile;                 // --map FILE: the tables' content at start
    bool Strict = false;                 // --strict: frame by the silence alone
    bool Verbose = false;                // --verbose: report every frame on stderr
    bool Help = false;                   // --help
};

struct TSlaveCommandLine {
    TSlaveOptions Options;
    std::string Error;  // empty when the line is sound
};

// Options may be given as "--name value" or "--name=value"; -a, -b, -v and -h are short forms
// of --address, --baud, --verbose and --help; --device is --port's other name. Exactly one of
// --port and --pty is required unless --help is given.
TSlaveCommandLine ParseSlaveCommandLine(int argc, const char* const argv[]);

std::string SlaveUsage();

}  // namespace Kestrion
