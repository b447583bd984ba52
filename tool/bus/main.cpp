// orvane-bus: a virtual RS-485 multi-drop line over pseudo-terminals. BusUsage() tells more.
#include <unistd.h>

#include <cstdio>
#include <exception>

#include "tool/bus/Bus.h"
#include "tool/bus/BusOptions.h"
#include "tool/common/StopSignals.h"

using namespace Kestrion;

int main(int argc, char* argv[])
{
    // argv[0], the program's name, is skipped; only the options are parsed.
    const TBusCommandLine line = ParseBusCommandLine(std::vector<std::string_view>(argv + 1, argv + argc));
    if (!line.Error.empty()) {
        std::fprintf(stderr, "orvane-bus: %s (--help tells the options)\n", line.Error.c_str());
        // Status 2 for a command-line fault, as the usage text states.
        return 2;
    }
    const TBusOptions& options = line.Options;
    if (options.Help) {
        std::fputs(BusUsage().c_str(), stdout);
        return 0;
    }
    // The stop descriptor is made before the bus, so a failure here leaves no pseudo-terminals
    // behind.
    const int stopFd = StopSignalDescriptor();
    if (stopFd < 0) {
        std::perror("orvane-bus: signalfd");
        return 1;
    }
    try {
        TBus bus(options);
        std::fprintf(stderr, "orvane-bus: %u members, %s ... %s, at %s; Ctrl-C stops\n", options.Members,
                     bus.Members().front()->LinkPath().c_str(), bus.Members().back()->LinkPath().c_str(),
                     LineText(options.Line).c_str());
        // The per-write log goes to stderr only with --verbose; otherwise Run gets null and logs
        // nothing.
        const bool ok = bus.Run(stopFd, options.Verbose ? stderr : nullptr);
        close(stopFd);
        return ok ? 0 : 1;
    } catch (const std::exception& e) {
        // TBus's constructor throws with the path and cause; status 2 as the usage text states.
        std::fprintf(stderr, "orvane-bus: %s\n", e.what());
        close(stopFd);
        return 2;
    }
}
