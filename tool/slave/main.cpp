// kestrion-slave: a Modbus RTU slave simulator on the library. SlaveUsage() tells what it
// serves and how it is started.
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>

#include "tool/slave/ModbusSlave.h"
#include "tool/slave/ServeReport.h"
#include "tool/slave/ServedLine.h"
#include "tool/slave/SlaveOptions.h"
#include "tool/slave/SlaveServer.h"
#include "tool/slave/SlaveSystem.h"
#include "tool/slave/TableMap.h"

using namespace Kestrion;

namespace {

// Passed to the server only under --verbose, so each served request is described on stderr as it
// is handled.
void Report(const std::uint8_t* request, std::size_t length, const TServeResult& result, const std::uint8_t* reply)
{
    std::fprintf(stderr, "kestrion-slave: %s\n", DescribeServe(request, length, result, reply).c_str());
}

// "slave 17" or "slaves 1,2,17".
std::string Served(const std::vector<unsigned>& addresses)
{
    // A single address gives "slave 17" and several give "slaves 1,2,17". The comma goes only
    // before the second and later numbers.
    std::string text = addresses.size() == 1 ? "slave " : "slaves ";
    for (std::size_t i = 0; i < addresses.size(); ++i) text += (i ? "," : "") + std::to_string(addresses[i]);
    return text;
}

// Exits with 2 for a bad map file or a line that cannot be opened, and with 0 once Run returns
// after a stop request.
int Serve(const TSlaveOptions& options)
{
    TModbusTables tables;
    if (!options.MapFile.empty()) {
        // The map is read before any port is touched, so a bad line ends the run without opening
        // anything.
        if (const std::string fault = LoadTableMapFile(options.MapFile, tables); !fault.empty()) {
            std::fprintf(stderr, "kestrion-slave: %s\n", fault.c_str());
            return 2;
        }
    }
    Rtl::TEvent stop(true, false);
    CatchStopRequests(stop);

    TModbusSlave::TAddresses addresses;
    for (const unsigned a : options.Addresses) addresses.set(a);
    TModbusSlave slave(addresses, tables);
    // A nonzero --interval in milliseconds overrides the line's frame silence; for example, 5
    // gives 5,000,000 ns.
    const auto silence = options.Interval != 0 ? std::chrono::nanoseconds(std::chrono::milliseconds(options.Interval))
                                               : FrameSilence(options.Line);
    // Declared first so that the server closes the port before a device of the line goes.
    std::unique_ptr<TServedLine> line;
    TSlaveServer server(slave, silence, &TSlaveServer::TClock::now, options.Strict ? TFraming::SilenceOnly : TFraming::PartFrames);
    line = OpenServedLine(options, Served(options.Addresses), server);
    if (!line) return 2;
    // Set after the line opens; up is true when the device returns and false when it goes away.
    server.OnLine = [&options](bool up) {
        if (up) std::fprintf(stderr, "kestrion-slave: %s is back; serving again\n", options.Device.c_str());
        else std::fprintf(stderr, "kestrion-slave: %s has gone away; waiting for it to come back\n", options.Device.c_str());
    };
    AdmitStopRequests();
    server.Run(stop, options.Verbose ? TSlaveServer::TReport(Report) : TSlaveServer::TReport());
    server.Close();
    return 0;
}

}  // namespace

int main(int argc, char* argv[])
{
    // A usage error exits with 2 and --help prints to stdout with 0, both before anything is
    // served.
    const TSlaveCommandLine line = ParseSlaveCommandLine(argc, argv);
    if (!line.Error.empty()) {
        std::fprintf(stderr, "kestrion-slave: %s (--help tells the options)\n", line.Error.c_str());
        return 2;
    }
    if (line.Options.Help) {
        std::fputs(SlaveUsage().c_str(), stdout);
        return 0;
    }
    // Any std::exception out of Serve is reported and exits with 1.
    try {
        return Serve(line.Options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kestrion-slave: %s\n", e.what());
        return 1;
    }
}
