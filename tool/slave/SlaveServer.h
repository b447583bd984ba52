#pragma once
// Serves a TModbusSlave on one port: the engine moves the bytes, the package layer cuts the
// requests out of the received stream by silence, and each reply goes back as one package.
// The thread that calls Run serves; it waits on an event that the package layer's notification
// signals, so it costs nothing while the line is quiet.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "ModbusSlave.h"
#include "comm/TOrvaneComm32.h"
#include "comm/TOrvaneCommPkg.h"
#include "platform/rtl/Event.h"

namespace Kestrion {

class TSlaveServer : public TObject {
public:
    // Told of every request served, on the thread that runs Run: the request's bytes, what
    // the slave made of it and the reply's bytes (result.ReplyLength of them).
    using TReport = std::function<void(const std::uint8_t* request, std::size_t length, const TServeResult& result,
                                       const std::uint8_t* reply)>;

    // The slave must outlive the server. intervalMs is the silence that ends a request.
    TSlaveServer(TModbusSlave& slave, unsigned intervalMs);
    // Closes the port; an error in closing is not reported here (call Close for that).
    ~TSlaveServer() override;

    // Opens the port of that name (a device name or a path, as the engine names ports) at
    // baud, 8 data bits, no parity, one stop bit. Raises the engine's EComm32Error.
    void Open(const UnicodeString& portName, unsigned long baud);
    // Opens on a device the caller keeps (attached to the engine as its handle).
    void Open(Serial::TSerialDevice& device);
    void Close();

    // Serves requests until stop is signalled. When the device of a port opened by name goes
    // away, closes the port and opens it again under the same name, trying every 200 ms, then
    // serves on.
    void Run(Rtl::TEvent& stop, const TReport& report);

    // Told on the thread that runs Run: false when the device has gone, true when it is back.
    std::function<void(bool up)> OnLine;

private:
    void StartPackages();
    void PackageNotify(TObject* Sender, int NotifyType);
    // Closes, then opens again until it succeeds (true) or stop is signalled (false).
    bool Reopen(Rtl::TEvent& stop);

    TModbusSlave& slave_;
    const unsigned intervalMs_;
    OrvaneComm32::TComm32 comm_;
    OrvaneComm32::TCommPackage package_;  // after comm_: it is made on the engine and goes first
    Rtl::TEvent packageReady_{false, false};
    Rtl::TEvent deviceGone_{false, false};
};

}  // namespace Kestrion
