// kestrion-slave's framing on a busy line: 1,000 pairs of frames, a frame that fails its check
// (noise, or a frame cut by another device) and then a request t3.5 + 1 ms after it, at 9600 and
// 115200 baud over a pseudo-terminal pair, once the slave has answered a first request. A pair
// not answered is told by what the slave made of it: merged (the request came in one frame with
// the noise: neither the reads it came in nor its own check code parted it), or otherwise lost
// (the request not seen apart, or its reply not read within a second). The reply latency, from
// the request's last byte written to the reply's last byte read, is set against the line's t3.5,
// the floor of any slave that waits out the silence, and against a baseline measured in the same
// run: an echo over another pair, the cost of the path itself.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/support/PtyPair.h"
#include "tool/common/ModbusCrc.h"
#include "tool/slave/SlaveServer.h"
#include "bench/CommandLine.h"

using namespace Kestrion;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kPairs = 1000;
constexpr int kWaitMs = 1000;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Reads n bytes from fd, waiting at most kWaitMs for each; false when they did not come.
bool ReadExactly(int fd, std::uint8_t* buffer, std::size_t n)
{
    for (std::size_t got = 0; got < n;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, kWaitMs) != 1) return false;
        const ssize_t r = read(fd, buffer + got, n - got);
        if (r <= 0) return false;
        got += static_cast<std::size_t>(r);
    }
    return true;
}

struct TFigures {
    int answered = 0;
    int merged = 0;
    std::vector<double> latencyMs;
};

// What the slave served while each pair was under way: the pairs whose request it took in one
// frame with the noise.
class TMergeLog {
public:
    explicit TMergeLog(std::size_t requestLength) : requestLength_(requestLength), merged_(kPairs, false) {}
    void Begin(int pair) { pair_.store(pair, std::memory_order_release); }
    // As the server's report, on its thread.
    void Served(std::size_t length, const TServeResult& result)
    {
        const int pair = pair_.load(std::memory_order_acquire);
        if (pair < 0 || length <= requestLength_ || result.Outcome != TServeOutcome::BadCrc) return;
        std::lock_guard lock(mutex_);
        merged_[static_cast<std::size_t>(pair)] = true;
    }
    bool Merged(int pair)
    {
        std::lock_guard lock(mutex_);
        return merged_[static_cast<std::size_t>(pair)];
    }

private:
    const std::size_t requestLength_;
    std::atomic<int> pair_{-1};
    std::mutex mutex_;
    std::vector<bool> merged_;
};

double Percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

TFigures RunPairs(const TLineSettings& line)
{
    TestSupport::PtyPair pair;
    TModbusTables tables;
    TModbusSlave slave(1, tables);
    TSlaveServer server(slave, FrameSilence(line));
    server.Open(Rtl::FromUtf8(pair.SlavePath()), line);
    std::uint8_t request[8] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x01};
    TMergeLog log(sizeof request);
    Rtl::TEvent stop(true, false);
    std::thread serving([&] {
        server.Run(stop, [&](const std::uint8_t*, std::size_t length, const TServeResult& result, const std::uint8_t*) {
            log.Served(length, result);
        });
    });

    AppendModbusCrc(request, 6);
    std::uint8_t noise[8] = {0x02, 0x03, 0x00, 0x00, 0x00, 0x01};
    AppendModbusCrc(noise, 6);
    noise[7] ^= 0x01;
    const auto gap = FrameSilence(line) + std::chrono::milliseconds(1);
    const int fd = pair.MasterFd();

    TFigures figures;
    figures.latencyMs.reserve(kPairs);
    std::uint8_t reply[7];
    // The slave serves: its threads have started and taken their first bytes.
    const bool serves = write(fd, request, sizeof request) == sizeof request && ReadExactly(fd, reply, sizeof reply);
    for (int i = 0; serves && i < kPairs; ++i) {
        log.Begin(i);
        if (write(fd, noise, sizeof noise) != sizeof noise) break;
        std::this_thread::sleep_until(Clock::now() + gap);
        if (write(fd, request, sizeof request) != sizeof request) break;
        const Clock::time_point sent = Clock::now();
        if (!ReadExactly(fd, reply, sizeof reply)) {
            figures.merged += log.Merged(i) ? 1 : 0;
            continue;
        }
        figures.latencyMs.push_back(Ms(Clock::now() - sent));
        ++figures.answered;
    }
    stop.Set();
    serving.join();
    server.Close();
    return figures;
}

// The same exchange with an echo at the far end instead of a slave: 8 bytes out, 7 back.
std::vector<double> EchoBaseline()
{
    TestSupport::PtyPair pair;
    const int near = open(pair.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios t;
    tcgetattr(near, &t);
    cfmakeraw(&t);
    tcsetattr(near, TCSANOW, &t);
    std::thread echo([near] {
        std::uint8_t buffer[8];
        while (ReadExactly(near, buffer, sizeof buffer)) {
            if (write(near, buffer, 7) != 7) return;
        }
    });
    std::vector<double> latency;
    std::uint8_t out[8] = {}, back[7];
    for (int i = 0; i < kPairs; ++i) {
        if (write(pair.MasterFd(), out, sizeof out) != sizeof out) break;
        const Clock::time_point sent = Clock::now();
        if (!ReadExactly(pair.MasterFd(), back, sizeof back)) break;
        latency.push_back(Ms(Clock::now() - sent));
    }
    pair.CloseMaster();
    echo.join();
    close(near);
    return latency;
}

// The machine's load over the last minute, for reading the tails.
double LoadAverage()
{
    double load = 0;
    if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1) load = 0;
        std::fclose(f);
    }
    return load;
}

}  // namespace

int main(int argc, char** argv)
{
    if (const int status = Bench::CheckCommandLine(argc, argv, "slave_framing_bench",
                                                   "kestrion-slave's framing: pairs of frames t3.5 + 1 ms apart, none lost, and the reply\n"
                                                   "latency against t3.5 and an echo over the same kind of pair.");
        status >= 0)
        return status;
    const std::vector<double> echo = EchoBaseline();
    std::printf("### kestrion-slave framing: %d pairs (noise, then a request t3.5 + 1 ms later), load %.1f\n\n", kPairs,
                LoadAverage());
    std::printf("echo baseline over a pair: p50 %.3f ms, p99 %.3f ms\n\n", Percentile(echo, 0.5), Percentile(echo, 0.99));
    std::printf("| line | t3.5 ms | answered | merged | other lost | latency p50 ms | p99 ms | p50 - t3.5 - echo p50 ms |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    for (const TLineSettings line : {TLineSettings{9600}, TLineSettings{115200}}) {
        const TFigures f = RunPairs(line);
        const double floor = Ms(std::chrono::duration_cast<Clock::duration>(FrameSilence(line)));
        const double p50 = Percentile(f.latencyMs, 0.5), p99 = Percentile(f.latencyMs, 0.99);
        std::printf("| %s | %.3f | %d | %d | %d | %.3f | %.3f | %.3f |\n", LineText(line).c_str(), floor, f.answered,
                    f.merged, kPairs - f.answered - f.merged, p50, p99, p50 - floor - Percentile(echo, 0.5));
    }
    return 0;
}
