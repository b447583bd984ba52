// orvane-echo: the serial engine on its own. Opens a port and sends back every byte it
// receives, for the given number of seconds or until Enter is pressed.
//
//   orvane-echo COM1 [seconds]
//
// The engine calls CommNotify on its read thread; a derived engine answers there, so the read
// thread is the only writer of the send queue, as the queue's one producer must be.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "comm/TOrvaneComm32.h"

using namespace OrvaneComm32;

namespace {

class TEchoEngine : public TComm32 {
public:
    ~TEchoEngine() override { ShutDown(); }

    void CommNotify(int NotifyType) override
    {
        if (NotifyType & EV_RXCHAR) {
            char buffer[512];
            for (long n; (n = Read(buffer, sizeof buffer)) > 0;) {
                Write(buffer, n);
                echoed_ += n;
            }
        }
        TComm32::CommNotify(NotifyType);
    }

    long Echoed() const { return echoed_.load(std::memory_order_relaxed); }

private:
    std::atomic<long> echoed_{0};
};

constexpr char kUsage[] = "usage: orvane-echo PORT [SECONDS]\n";
constexpr char kHelp[] =
    "Opens PORT (COM1, ttyUSB0 or a path) at 9600 baud and sends back every byte it receives,\n"
    "until Enter is pressed or the SECONDS have passed; then tells how many bytes it echoed.\n";

// An option where a port or a number of seconds belongs: this program takes none but --help.
bool AnOption(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] == '-') return true;
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::printf("%s%s", kUsage, kHelp);
        return 0;
    }
    if (argc < 2 || argc > 3 || AnOption(argc, argv)) {
        std::fprintf(stderr, "%s", kUsage);
        return 2;
    }
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 0;

    TEchoEngine engine;
    engine.fSetPort(0);
    engine.fSetPortName(Rtl::FromUtf8(argv[1]));
    engine.fSetBaud(9600);
    try {
        engine.Open();
    } catch (const EComm32Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::printf("Echoing on %s\n", argv[1]);
    std::fflush(stdout);

    if (seconds > 0)
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
    else
        std::getchar();
    engine.Close();
    std::printf("Echoed %ld bytes\n", engine.Echoed());
    return 0;
}
