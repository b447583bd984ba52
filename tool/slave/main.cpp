// kestrion-slave: a Modbus RTU slave simulator on the library. SlaveUsage() tells what it
// serves and how it is started.
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>

#include "tool/slave/ModbusSlave.h"
#include "tool/common/PtyLink.h"
#include "tool/slave/PtyMasterDevice.h"
#include "tool/slave/ServeReport.h"
#include "tool/slave/SlaveOptions.h"
#include "tool/slave/SlaveServer.h"
#include "tool/slave/TableMap.h"

using namespace Kestrion;

namespace {

Rtl::TEvent* stopRequest = nullptr;

void RequestStop(int)
{
    stopRequest->Set();  // a write to an eventfd: safe in a signal handler
}

// SIGINT and SIGTERM end the serving loop. They are blocked until the library's threads have
// started, so those threads inherit the block and only this thread ever takes them.
class TStopSignals {
public:
    explicit TStopSignals(Rtl::TEvent& stop)
    {
        stopRequest = &stop;
        sigemptyset(&signals_);
        sigaddset(&signals_, SIGINT);
        sigaddset(&signals_, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
        struct sigaction action {};
        action.sa_handler = RequestStop;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, nullptr);
        sigaction(SIGTERM, &action, nullptr);
    }
    void Unblock() { pthread_sigmask(SIG_UNBLOCK, &signals_, nullptr); }

private:
    sigset_t signals_;
};

void Report(const std::uint8_t* request, std::size_t length, const TServeResult& result, const std::uint8_t* reply)
{
    std::fprintf(stderr, "kestrion-slave: %s\n", DescribeServe(request, length, result, reply).c_str());
}

// "slave 17" or "slaves 1,2,17".
std::string Served(const std::vector<unsigned>& addresses)
{
    std::string text = addresses.size() == 1 ? "slave " : "slaves ";
    for (std::size_t i = 0; i < addresses.size(); ++i) text += (i ? "," : "") + std::to_string(addresses[i]);
    return text;
}

int Serve(const TSlaveOptions& options)
{
    TModbusTables tables;
    if (!options.MapFile.empty()) {
        if (const std::string fault = LoadTableMapFile(options.MapFile, tables); !fault.empty()) {
            std::fprintf(stderr, "kestrion-slave: %s\n", fault.c_str());
            return 2;
        }
    }
    Rtl::TEvent stop(true, false);
    TStopSignals signals(stop);

    TModbusSlave::TAddresses addresses;
    for (const unsigned a : options.Addresses) addresses.set(a);
    TModbusSlave slave(addresses, tables);
    const auto silence = options.Interval != 0 ? std::chrono::nanoseconds(std::chrono::milliseconds(options.Interval))
                                               : FrameSilence(options.Line);
    // Declared in this order so that the server closes the port before the device goes.
    std::unique_ptr<TPtyLink> pty;
    std::unique_ptr<TPtyMasterDevice> device;
    TSlaveServer server(slave, silence, &TSlaveServer::TClock::now, options.Strict ? TFraming::SilenceOnly : TFraming::PartFrames);
    const std::string served = Served(options.Addresses);
    if (!options.PtyLink.empty()) {
        pty = std::make_unique<TPtyLink>(options.PtyLink);
        device = std::make_unique<TPtyMasterDevice>(*pty);
        server.Open(*device);
        std::fprintf(stderr, "kestrion-slave: %s on %s (%s); Ctrl-C stops\n", served.c_str(), pty->LinkPath().c_str(),
                     pty->FarEnd().c_str());
    } else {
        try {
            server.Open(Rtl::FromUtf8(options.Device), options.Line);
        } catch (const OrvaneComm32::EComm32Error& e) {
            if (e.ErrorCode != OrvaneComm32::ecSetCommState) throw;
            std::fprintf(stderr, "kestrion-slave: %s: the port does not take %s\n", Rtl::ToUtf8(e.Message).c_str(),
                         LineText(options.Line).c_str());
            return 2;
        }
        if (const UnicodeString& note = server.LowLatencyNote(); !note.empty())
            std::fprintf(stderr, "kestrion-slave: %s\n", Rtl::ToUtf8(note).c_str());
        std::fprintf(stderr, "kestrion-slave: %s on %s at %s; Ctrl-C stops\n", served.c_str(), options.Device.c_str(),
                     LineText(options.Line).c_str());
    }
    server.OnLine = [&options](bool up) {
        if (up) std::fprintf(stderr, "kestrion-slave: %s is back; serving again\n", options.Device.c_str());
        else std::fprintf(stderr, "kestrion-slave: %s has gone away; waiting for it to come back\n", options.Device.c_str());
    };
    signals.Unblock();
    server.Run(stop, options.Verbose ? TSlaveServer::TReport(Report) : TSlaveServer::TReport());
    server.Close();
    return 0;
}

}  // namespace

int main(int argc, char* argv[])
{
    const TSlaveCommandLine line = ParseSlaveCommandLine(argc, argv);
    if (!line.Error.empty()) {
        std::fprintf(stderr, "kestrion-slave: %s (--help tells the options)\n", line.Error.c_str());
        return 2;
    }
    if (line.Options.Help) {
        std::fputs(SlaveUsage().c_str(), stdout);
        return 0;
    }
    try {
        return Serve(line.Options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kestrion-slave: %s\n", e.what());
        return 1;
    }
}
