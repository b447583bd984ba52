// The engine over two linked serial ports, the same program built for Linux and for Windows
// (tests/wine/run.sh runs both on one pair of linked pseudo-terminals, the Windows build under
// Wine, so the two figures compare the system layers and nothing else):
//  1. round trip: engine A sends 16 bytes, engine B sends them back from its read thread as
//     they arrive, A's read thread sees the last one; p50 and p99 over the trials;
//  2. throughput: A sends 1 MiB to B, from the first Write until B's read thread holds it all.
//
//   port_pair_bench PORT_A PORT_B [TRIALS]
//
// Prints one line of figures for tests/wine/run.sh to put side by side.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "comm/TOrvaneComm32.h"
#include "bench/CommandLine.h"

using namespace OrvaneComm32;
using Clock = std::chrono::steady_clock;

namespace {

constexpr long kMessage = 16;
constexpr long kBulk = 1L << 20;

// Counts what it receives and tells when a target is reached; while it echoes it sends every
// byte back from its read thread, the only writer of its send queue.
class TPairEngine : public TComm32 {
public:
    ~TPairEngine() override { ShutDown(); }

    void CommNotify(int NotifyType) override
    {
        if (NotifyType & EV_RXCHAR) {
            for (long n; (n = Read(buffer_, sizeof buffer_)) > 0;) {
                if (echo_.load(std::memory_order_relaxed)) Write(buffer_, n);
                if (received_.fetch_add(n, std::memory_order_relaxed) + n >= target_.load(std::memory_order_relaxed))
                    reached_.Set();
            }
        }
        TComm32::CommNotify(NotifyType);
    }

    // Counts from zero again; reached_ is set once target bytes have come.
    void Await(long target)
    {
        reached_.Reset();
        received_.store(0, std::memory_order_relaxed);
        target_.store(target, std::memory_order_relaxed);
    }

    Rtl::TEvent reached_{true, false};
    std::atomic<bool> echo_{false};

private:
    char buffer_[4096];
    std::atomic<long> received_{0};
    std::atomic<long> target_{0};
};

void OpenOn(TPairEngine& engine, const char* port)
{
    engine.fSetPortName(Rtl::FromUtf8(port));
    engine.fSetBaud(115200);
    // Room for the whole bulk transfer (a ring keeps one place free), so that one Write
    // queues it.
    engine.fSetInBufSize(2 * kBulk);
    engine.fSetOutBufSize(2 * kBulk);
    engine.Open();
}

double Micros(Clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

}  // namespace

int main(int argc, char** argv)
{
    if (const int status = Bench::CheckCommandLine(argc, argv, "port_pair_bench PORT_A PORT_B [TRIALS]",
                                                   "The engine over two linked ports: round trips of a message echoed by the second\n"
                                                   "engine (default 2000 trials).", {}, 3);
        status >= 0)
        return status;
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s PORT_A PORT_B [TRIALS]\n", argv[0]);
        return 2;
    }
    const int trials = argc > 3 ? std::atoi(argv[3]) : 2000;
    TPairEngine a, b;
    b.echo_ = true;
    try {
        OpenOn(a, argv[1]);
        OpenOn(b, argv[2]);
    } catch (const EComm32Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }

    const std::string message(kMessage, 'm');
    std::vector<double> trips;
    trips.reserve(static_cast<size_t>(trials));
    for (int i = 0; i < trials; ++i) {
        a.Await(kMessage);
        b.Await(kMessage);
        const Clock::time_point sent = Clock::now();
        a.Write(message.data(), kMessage);
        a.reached_.Wait();
        trips.push_back(Micros(Clock::now() - sent));
    }
    std::sort(trips.begin(), trips.end());

    b.echo_ = false;
    const std::string bulk(kBulk, 'b');
    b.Await(kBulk);
    const Clock::time_point first = Clock::now();
    if (a.Write(bulk.data(), kBulk) != kBulk) {
        std::fprintf(stderr, "the send queue took less than the bulk\n");
        return 1;
    }
    b.reached_.Wait();
    const double seconds = Micros(Clock::now() - first) / 1e6;

    std::printf("round trip %ld B: p50 %.0f us, p99 %.0f us; throughput %.2f MB/s\n", kMessage,
                trips[trips.size() / 2], trips[trips.size() * 99 / 100], kBulk / seconds / 1e6);
    a.Close();
    b.Close();
    return 0;
}
