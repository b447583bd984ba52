// orvane-packets: two comm device components with their package layers, one on each end of a
// line (a null-modem cable, or a pseudo-terminal pair joined by socat). The first sends framed
// packages; the second hands each one whole to its OnPackage event, on this program's thread.
//
//   orvane-packets COM1 COM2 [count]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "comm/OvCommDevice.h"
#include "platform/vcl/MessageQueue.h"

using namespace OrvaneComm32;

namespace {

constexpr long kPackageSize = 256;
constexpr int kWaitMs = 5000;

// The receiving side's owner: prints every package it is told of.
class TReceiver {
public:
    void Package(TObject* Sender, int NotifyType)
    {
        if (!(NotifyType & 1)) return;
        auto& device = *static_cast<TOvCustomCommDevice*>(Sender);
        char buffer[kPackageSize];
        for (unsigned long n; (n = device.ReadPackage(buffer, sizeof buffer)) > 0; ++received_)
            std::printf("received: %.*s\n", static_cast<int>(n), buffer);
    }

    int Received() const { return received_; }

private:
    int received_ = 0;
};

std::unique_ptr<TOvCommDevice> OpenFramed(const char* port)
{
    auto device = std::make_unique<TOvCommDevice>(nullptr);
    device->fSetPort(0);
    device->fSetPortName(Rtl::FromUtf8(port));
    device->fSetBaud(TOvCustomCommDevice::br115200);
    device->fSetPkgSz(kPackageSize);
    device->fSetPkgType(cptFrameHeadTail);
    device->fSetUsePackage(true);
    device->fSetActive(true);
    return device;
}

}  // namespace

int main(int argc, char** argv)
{
    constexpr char usage[] = "usage: orvane-packets SENDING_PORT RECEIVING_PORT [COUNT]\n";
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::printf("%sSends COUNT framed packages (default 3) from the first port; the second receives each whole.\n", usage);
        return 0;
    }
    if (argc < 3 || argc > 4 || argv[1][0] == '-' || argv[2][0] == '-') {
        std::fprintf(stderr, "%s", usage);
        return 2;
    }
    const int count = argc > 3 ? std::atoi(argv[3]) : 3;

    TReceiver receiver;
    std::unique_ptr<TOvCommDevice> sender, listener;
    try {
        sender = OpenFramed(argv[1]);
        listener = OpenFramed(argv[2]);
    } catch (const EComm32Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    listener->OnPackage = TCommNotifyEvent::Bind<&TReceiver::Package>(&receiver);

    for (int i = 1; i <= count; ++i) {
        const std::string text = "package " + std::to_string(i);
        sender->WritePackage(text.data(), static_cast<unsigned long>(text.size()));
    }

    // The events come through this thread's message queue: deliver them until all are in.
    const auto queue = Vcl::TMessageQueue::ForCurrentThread();
    while (receiver.Received() < count && queue->Pump(kWaitMs) > 0) {
    }
    std::printf("%d of %d packages received\n", receiver.Received(), count);
    return receiver.Received() == count ? 0 : 1;
}
