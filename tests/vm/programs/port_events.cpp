// vm-port-events PORT SECONDS: a guest program of the kernel-driver stage (tests/vm/). A comm
// device component opens PORT at 9600 8N1 with NotifyGone on, says "open", then prints what its
// owner is told, on the owner's thread: "notify 0x0080" for each OnCommNotify, "received 00 41"
// with the bytes it read, "gone" for each OnDeviceGone. Ends after SECONDS or at SIGTERM with
// "gone N times". Status 1 when the port does not open.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "comm/OvCommDevice.h"
#include "platform/vcl/MessageQueue.h"

using namespace OrvaneComm32;

namespace {

volatile std::sig_atomic_t stopRequested = 0;

class TPrinter {
public:
    void Notify(TObject* Sender, int NotifyType)
    {
        std::printf("notify 0x%04X\n", NotifyType);
        if (NotifyType & EV_RXCHAR) {
            unsigned char buffer[256];
            const long n = static_cast<TOvCustomCommDevice*>(Sender)->Read(buffer, sizeof buffer);
            std::printf("received");
            for (long i = 0; i < n; ++i) std::printf(" %02X", buffer[i]);
            std::printf("\n");
        }
        std::fflush(stdout);
    }

    void Gone(TObject*)
    {
        ++gone_;
        std::printf("gone\n");
        std::fflush(stdout);
    }

    int GoneCount() const { return gone_; }

private:
    int gone_ = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s PORT SECONDS\n", argv[0]);
        return 2;
    }
    std::signal(SIGTERM, [](int) { stopRequested = 1; });
    TPrinter printer;
    auto device = std::make_unique<TOvCommDevice>(nullptr);
    device->fSetPort(0);
    device->fSetPortName(Rtl::FromUtf8(argv[1]));
    device->fSetNotifyGone(true);
    device->OnCommNotify = TCommNotifyEvent::Bind<&TPrinter::Notify>(&printer);
    device->OnDeviceGone = TNotifyEvent::Bind<&TPrinter::Gone>(&printer);
    try {
        device->fSetActive(true);
    } catch (const EComm32Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::printf("open\n");
    std::fflush(stdout);

    const auto queue = Vcl::TMessageQueue::ForCurrentThread();
    for (int waited = 0; !stopRequested && waited < std::atoi(argv[2]) * 1000; waited += 50) queue->Pump(50);
    std::printf("gone %d times\n", printer.GoneCount());
    return 0;
}
