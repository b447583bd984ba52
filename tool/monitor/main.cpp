// kestrion-monitor: a passive listener on a Modbus RTU line. MonitorUsage() tells more.
#include <unistd.h>

#include <cstdio>
#include <exception>

#include "tool/common/StopSignals.h"
#include "tool/monitor/Monitor.h"
#include "tool/monitor/MonitorOptions.h"

using namespace Kestrion;

int main(int argc, char* argv[])
{
    // A parse error is checked before --help, so a bad option exits with status 2 even when --help
    // is also given.
    const TMonitorCommandLine line = ParseMonitorCommandLine(std::vector<std::string_view>(argv + 1, argv + argc));
    if (!line.Error.empty()) {
        std::fprintf(stderr, "kestrion-monitor: %s (--help tells the options)\n", line.Error.c_str());
        return 2;
    }
    const TMonitorOptions& options = line.Options;
    if (options.Help) {
        std::fputs(MonitorUsage().c_str(), stdout);
        return 0;
    }
    // The stop descriptor is made before the monitor so that Ctrl-C ends Run instead of the
    // process; it is closed after the try block, whether or not that block threw.
    const int stopFd = StopSignalDescriptor();
    if (stopFd < 0) {
        std::perror("kestrion-monitor: signalfd");
        return 1;
    }
    // Status stays 2 when building the monitor, opening the CSV file or Run throws; otherwise it
    // is Run's value, where 1 means the port went away.
    int status = 2;
    try {
        TMonitor monitor(options);
        std::FILE* csv = nullptr;
        if (!options.CsvFile.empty()) {
            csv = std::fopen(options.CsvFile.c_str(), "w");
            if (csv == nullptr) throw std::runtime_error(options.CsvFile + ": cannot be written");
            std::fprintf(csv, "%s\n", CsvHeader().c_str());
        }
        std::fprintf(stderr, "kestrion-monitor: listening on %s at %s; Ctrl-C stops\n", options.Port.c_str(),
                     LineText(options.Line).c_str());
        status = monitor.Run(stopFd, stdout, csv);
        if (status == 1) std::fprintf(stderr, "kestrion-monitor: %s has gone away\n", options.Port.c_str());
        // A failed close turns status into 1, since rows still buffered may not have reached the
        // file.
        if (csv != nullptr && std::fclose(csv) != 0) {
            std::fprintf(stderr, "kestrion-monitor: %s: writing failed\n", options.CsvFile.c_str());
            status = 1;
        }
        std::fputs(monitor.Summary().Text().c_str(), stderr);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kestrion-monitor: %s\n", e.what());
    }
    close(stopFd);
    return status;
}
