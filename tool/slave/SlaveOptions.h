#pragma once
// The command line of kestrion-slave and its help text.
#include <string>

namespace Kestrion {

struct TSlaveOptions {
    std::string Device;         // --device NAME: a port name as the engine names ports, or a path
    std::string PtyLink;        // --pty PATH: make a pseudo-terminal, symlinked at PATH
    unsigned Address = 1;       // --address N: 1 to 247
    unsigned long Baud = 9600;  // --baud N
    unsigned Interval = 20;     // --interval MS: the silence that ends a request, 1 to 10000
    bool Verbose = false;       // --verbose: report every frame on stderr
    bool Help = false;          // --help
};

struct TSlaveCommandLine {
    TSlaveOptions Options;
    std::string Error;  // empty when the line is sound
};

// Options may be given as "--name value" or "--name=value"; -a, -b, -v and -h are short forms
// of --address, --baud, --verbose and --help. Exactly one of --device and --pty is required
// unless --help is given.
TSlaveCommandLine ParseSlaveCommandLine(int argc, const char* const argv[]);

std::string SlaveUsage();

}  // namespace Kestrion
