#include "SlaveServer.h"

#include <array>

namespace Kestrion {

namespace {

// A request is at most a Modbus frame (256 bytes); a package twice that size holds any run of
// bytes that may still be one, and what is longer fails its check code anyway.
constexpr unsigned long kPackageSize = 2 * TModbusSlave::MaxFrame;
constexpr int kPackageWaiting = 1;
// How often a port whose device has gone is tried again.
constexpr int kReopenMs = 200;

}  // namespace

TSlaveServer::TSlaveServer(TModbusSlave& slave, unsigned intervalMs) : slave_(slave), intervalMs_(intervalMs), package_(&comm_)
{
    package_.OnNotify = TCommNotifyEvent::Bind<&TSlaveServer::PackageNotify>(this);
    comm_.fSetNotifyGone(true);
}

TSlaveServer::~TSlaveServer()
{
    try {
        Close();
    } catch (const OrvaneComm32::EComm32Error&) {
        // A thread that would not stop; the engine keeps what it still uses alive.
    }
}

void TSlaveServer::Open(const UnicodeString& portName, unsigned long baud)
{
    comm_.fSetPortName(portName);
    comm_.fSetBaud(baud);
    comm_.Open();
    StartPackages();
}

void TSlaveServer::Open(Serial::TSerialDevice& device)
{
    comm_.fSetHandle(&device);
    comm_.Open();
    StartPackages();
}

void TSlaveServer::StartPackages()
{
    package_.fSetPkgSz(kPackageSize);
    package_.fSetPkgType(OrvaneComm32::cptFrameTimeout);
    package_.fSetPkgInterval(intervalMs_);
    package_.fSetActive(true);
}

void TSlaveServer::Close()
{
    package_.fSetActive(false);
    comm_.Close();
}

void TSlaveServer::PackageNotify(TObject*, int NotifyType)
{
    if (NotifyType & kPackageWaiting) packageReady_.Set();
    if (NotifyType & OrvaneComm32::EV_DEVICEGONE) deviceGone_.Set();
}

bool TSlaveServer::Reopen(Rtl::TEvent& stop)
{
    Close();
    for (;;) {
        try {
            comm_.Open();
            StartPackages();
            return true;
        } catch (const OrvaneComm32::EComm32Error&) {
            if (stop.Wait(kReopenMs)) return false;
        }
    }
}

void TSlaveServer::Run(Rtl::TEvent& stop, const TReport& report)
{
    std::array<std::uint8_t, kPackageSize> request;
    TModbusSlave::TFrame reply;
    for (;;) {
        const int woken = Rtl::WaitForAny({&stop, &deviceGone_, &packageReady_});
        if (woken == 1) {
            if (OnLine) OnLine(false);
            if (!Reopen(stop)) return;
            if (OnLine) OnLine(true);
            continue;
        }
        if (woken != 2) return;
        // One notification may stand for several packages: take all that wait.
        while (const unsigned long length = package_.ReadPackage(request.data(), request.size())) {
            const TServeResult result = slave_.Serve(request.data(), length, reply);
            if (result.ReplyLength > 0) package_.WritePackage(reply.data(), result.ReplyLength);
            if (report) report(request.data(), length, result, reply.data());
        }
    }
}

}  // namespace Kestrion
