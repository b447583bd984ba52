// Measures the engine against three baselines over pseudo-terminal pairs, all in one run:
// one-way throughput with every byte checked, the latency from a byte on the far end to its
// notification, idle CPU, and allocations in the transfer loops. Prints markdown tables.
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/PtyPair.h"
#include "bench/CountingAllocator.h"
#include "bench/Links.h"
#include "bench/CommandLine.h"

using namespace Bench;
using TestSupport::PtyPair;

namespace {

// One row of every table: the name printed and the function that opens the near end; a null link
// marks that row as not run.
struct LinkKind {
    const char* name;
    std::unique_ptr<Link> (*open)(const std::string&);
};
// Order matters: entry 0 is the base of every "vs raw" ratio, and the last entry is read as the
// engine for the per-chunk figure.
const LinkKind kLinks[] = {
    {"raw read/write", OpenRawLink},
    {"libserialport", OpenSerialPortLink},
    {"Boost.Asio", OpenAsioLink},
    {"TComm32", OpenEngineLink},
};

// The size of each write in both directions, and the length of the extra tail kept on the pattern
// table.
constexpr std::size_t kBlock = 4096;
// How long either end waits for progress before giving up; bytes still missing then count as lost.
constexpr int kStallMs = 5000;

// The bytes sent: a pseudo-random table whose length (a prime) shares no factor with any
// block or chunk size, so a lost, repeated or reordered block shows as a mismatch.
constexpr std::size_t kPeriod = 65521;
// Built on the first call and shared read-only by both ends; main calls it before any timing so
// the build is not measured.
const std::vector<char>& PatternTable()
{
    static const std::vector<char> table = [] {
        std::vector<char> t(kPeriod + kBlock);
        // Each value comes from a shift-and-xor step on a 32-bit state, of which only the low byte
        // is kept.
        std::uint32_t x = 2463534242u;
        for (std::size_t i = 0; i < kPeriod; ++i) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            t[i] = static_cast<char>(x);
        }
        // A block starting at offset p reads up to p + kBlock - 1: at p = 65520 it reads
        // 65520..69615, and the copied head makes those bytes continue the period.
        std::copy_n(t.begin(), kBlock, t.begin() + kPeriod);  // a block may run past the end
        return t;
    }();
    return table;
}

// Checks received bytes against the pattern; counts the bytes that differ.
struct Checker {
    // Counts every byte checked, so the expected byte is table[position % kPeriod] whatever the
    // sizes of the reads.
    std::size_t position = 0;
    std::size_t mismatches = 0;
    void Check(const char* p, std::size_t n)
    {
        const char* table = PatternTable().data();
        // Bytes are compared one by one, so after a lost or repeated block every later byte that
        // lands out of step counts as a mismatch.
        for (std::size_t i = 0; i < n; ++i, ++position)
            if (p[i] != table[position % kPeriod]) ++mismatches;
    }
};

double CpuSeconds()
{
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    // User plus system time of the whole process, all its threads included, in seconds.
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Throughput {
    bool ran = false;
    double mbPerSecond = 0;
    std::size_t lost = 0;  // bytes missing or different
    std::uint64_t allocations = 0;
    double cpuPercent = 0;
};

// Takes its start time, CPU time and allocation count when constructed, so it is declared just
// before the loop it measures.
struct Meter {
    std::int64_t t0 = NowNs();
    double cpu0 = CpuSeconds();
    std::uint64_t alloc0 = AllocationCount();
    void Finish(Throughput& r, std::size_t bytes) const
    {
        const double seconds = (NowNs() - t0) / 1e9;
        r.ran = true;
        r.allocations = AllocationCount() - alloc0;
        // Rates use the bytes actually received, in decimal megabytes: 67108864 bytes in 0.5 s
        // gives 134.2 MB/s.
        r.mbPerSecond = bytes / seconds / 1e6;
        // CPU time over wall time; more than 100 when more than one thread of the process was
        // busy.
        r.cpuPercent = (CpuSeconds() - cpu0) / seconds * 100;
    }
};

// The link writes `total` bytes; the far end reads and checks them.
Throughput Send(Link& link, PtyPair& pty, std::size_t total)
{
    Throughput r;
    Checker checker;
    std::size_t received = 0;
    std::vector<char> buffer(65536);
    // The far end reads on its own thread; received and checker are read by this thread only after
    // the join.
    std::thread farEnd([&] {
        while (received < total) {
            pollfd p{pty.MasterFd(), POLLIN, 0};
            // A silence of kStallMs ends the reading and leaves the rest counted as lost.
            if (poll(&p, 1, kStallMs) <= 0) break;
            const ssize_t k = read(pty.MasterFd(), buffer.data(), buffer.size());
            if (k <= 0) break;
            checker.Check(buffer.data(), static_cast<std::size_t>(k));
            received += static_cast<std::size_t>(k);
        }
    });
    // Created after the reader thread, so starting that thread is not timed.
    const Meter meter;
    const char* table = PatternTable().data();
    for (std::size_t sent = 0; sent < total;) {
        const std::size_t n = std::min(kBlock, total - sent);
        // Offsets wrap at kPeriod, so the bytes sent are the stream the Checker expects; the
        // table's tail covers a block that crosses the wrap.
        link.Write(table + sent % kPeriod, n);
        sent += n;
    }
    // Joined before Finish, so the time runs until the far end has read the last byte, not just
    // until the last Write returned.
    farEnd.join();
    meter.Finish(r, received);
    // Missing and wrong bytes are summed: 10 missing and 3 different give 13.
    r.lost = total - received + checker.mismatches;
    return r;
}

// The far end writes `total` bytes; the link reads and checks them.
Throughput Receive(Link& link, PtyPair& pty, std::size_t total)
{
    Throughput r;
    // The writer waits for room with poll, so a full terminal buffer only pauses it; a write cut
    // by a signal is retried, and any other failure stops sending.
    std::thread farEnd([&] {
        const char* table = PatternTable().data();
        for (std::size_t sent = 0; sent < total;) {
            pollfd p{pty.MasterFd(), POLLOUT, 0};
            if (poll(&p, 1, kStallMs) <= 0) return;
            const ssize_t k = write(pty.MasterFd(), table + sent % kPeriod, std::min(kBlock, total - sent));
            if (k <= 0 && errno != EINTR) return;
            if (k > 0) sent += static_cast<std::size_t>(k);
        }
    });
    std::vector<char> buffer(65536);
    Checker checker;
    std::size_t received = 0;
    const Meter meter;
    while (received < total) {
        const std::size_t k = link.Read(buffer.data(), buffer.size(), kStallMs);
        // Read gives 0 only after kStallMs without data, which ends the run with the rest counted
        // lost.
        if (k == 0) break;
        checker.Check(buffer.data(), k);
        received += k;
    }
    // Finish comes before the join, so the far end's exit is not timed.
    meter.Finish(r, received);
    farEnd.join();
    r.lost = total - received + checker.mismatches;
    return r;
}

struct Latency {
    bool ran = false;
    double p50us = 0, p99us = 0;
};

// One link listening on its own pseudo-terminal pair, with the latencies measured so far.
struct Listener {
    PtyPair pty;
    std::unique_ptr<Link> link;
    Arrival arrival;
    std::vector<double> us;
};

// One byte on the far end until the listener has it; the time in microseconds.
double Trial(Listener& l)
{
    // The count is taken before the write, so an arrival stamped before wait() begins already
    // differs from it and wait returns at once.
    const std::uint32_t before = l.arrival.Count.load(std::memory_order_acquire);
    const std::int64_t t0 = NowNs();
    if (write(l.pty.MasterFd(), "x", 1) != 1) return 0;
    // Blocks only while Count still equals before; the fetch_add and notify_one in Stamp end the
    // wait. There is no timeout, so each listener must stamp every byte sent to it.
    l.arrival.Count.wait(before, std::memory_order_acquire);
    // The acquire on Count pairs with the release increment in Stamp, so the relaxed read of
    // StampNs sees this arrival's stamp; nanoseconds divided by 1e3 give microseconds.
    return (l.arrival.StampNs.load(std::memory_order_relaxed) - t0) / 1e3;
}

// Every link listens at once and the trials go round them, so that a change in the load of
// the machine touches all of them alike. A pause after each trial lets the listener finish its
// own work (re-arming its wait) before the next link's trial begins.
constexpr auto kTrialGap = std::chrono::microseconds(300);

// Opens every link on a pair of its own first, then interleaves the trials; a link that fails to
// open is skipped and its result keeps ran false.
void MeasureLatencies(Latency (&results)[std::size(kLinks)], int trials)
{
    // Each Listener sits behind a pointer so its address, which the listener threads use through
    // arrival, stays fixed; the pty is declared before the link and so outlives it.
    std::unique_ptr<Listener> listeners[std::size(kLinks)];
    for (std::size_t k = 0; k < std::size(kLinks); ++k) {
        listeners[k] = std::make_unique<Listener>();
        listeners[k]->link = kLinks[k].open(listeners[k]->pty.SlavePath());
        if (!listeners[k]->link) continue;
        listeners[k]->link->Listen(listeners[k]->arrival);
        // Reserved up front so that recording a sample between trials never reallocates.
        listeners[k]->us.reserve(static_cast<std::size_t>(trials));
    }
    // Negative i marks a warm-up round, whose time is taken but not kept.
    for (int i = -100; i < trials; ++i) {  // the first 100 rounds warm up
        for (auto& l : listeners) {
            if (!l->link) continue;
            const double us = Trial(*l);
            if (i >= 0) l->us.push_back(us);
            std::this_thread::sleep_for(kTrialGap);
        }
    }
    for (std::size_t k = 0; k < std::size(kLinks); ++k) {
        std::vector<double>& us = listeners[k]->us;
        if (us.empty()) continue;
        std::sort(us.begin(), us.end());
        results[k].ran = true;
        // Nearest-rank picks on the sorted times: with 10000 trials p50 is us[5000] and p99 is
        // us[9900].
        results[k].p50us = us[us.size() / 2];
        results[k].p99us = us[us.size() * 99 / 100];
    }
}

// Only sleeps, so the CPU counted is what the rest of the process spent meanwhile, such as an open
// link's threads: 0.05 s over 10 s gives 0.5%.
double IdleCpuPercent(double seconds)
{
    const double cpu0 = CpuSeconds();
    const std::int64_t t0 = NowNs();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    return (CpuSeconds() - cpu0) / ((NowNs() - t0) / 1e9) * 100;
}

// Takes the word after the first matching name; atoi gives 0 for a non-number, and a name in the
// last place is never matched because nothing follows it.
int Argument(int argc, char** argv, const char* name, int fallback)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return std::atoi(argv[i + 1]);
    return fallback;
}

// Two decimals of value / base, or 0.00 when the base is not positive, such as a baseline that did
// not run.
std::string Ratio(double value, double base)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", base > 0 ? value / base : 0.0);
    return text;
}

}  // namespace

int main(int argc, char** argv)
{
    static constexpr Kestrion::TOptionSpec kOptions[] = {
        {0, "--mib", "", "N", "MiB sent each way for the throughput (default 64)"},
        {1, "--trials", "", "N", "round trips for the latency (default 10000)"},
        {2, "--idle", "", "S", "seconds of an idle open port, for its CPU (default 10)"},
    };
    if (const int status = Bench::CheckCommandLine(argc, argv, "comm32_bench [--mib N] [--trials N] [--idle S]",
                                                   "The engine against baselines over pseudo-terminal pairs: throughput, latency,\n"
                                                   "the CPU of an idle open port, allocations.", kOptions);
        status >= 0)
        return status;
    // MiB to bytes by a 20-bit shift: 64 << 20 = 67108864.
    const std::size_t total = static_cast<std::size_t>(Argument(argc, argv, "--mib", 64)) << 20;
    const int trials = Argument(argc, argv, "--trials", 10000);
    const int idleSeconds = Argument(argc, argv, "--idle", 10);
    // Builds the pattern now, so neither end pays for it inside a timed loop.
    PatternTable();

    constexpr std::size_t kKinds = std::size(kLinks);
    Throughput sends[kKinds], receives[kKinds];
    Latency latencies[kKinds];
    for (std::size_t k = 0; k < kKinds; ++k) {
        std::fprintf(stderr, "%s: throughput...\n", kLinks[k].name);
        {
            // Each direction gets a fresh pair and link, both closed at the end of the block
            // before the next opens.
            PtyPair pty;
            if (auto link = kLinks[k].open(pty.SlavePath())) sends[k] = Send(*link, pty, total);
        }
        {
            PtyPair pty;
            if (auto link = kLinks[k].open(pty.SlavePath())) receives[k] = Receive(*link, pty, total);
        }
    }
    std::fprintf(stderr, "latency...\n");
    MeasureLatencies(latencies, trials);

    std::printf("\n### One-way throughput, %zu MiB each way, every byte checked\n\n", total >> 20);
    std::printf("| link | write MB/s | lost | vs raw | allocations | CPU %% | read MB/s | lost | vs raw | allocations | CPU %% |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    for (std::size_t k = 0; k < kKinds; ++k) {
        const Throughput& s = sends[k];
        const Throughput& r = receives[k];
        // A link is shown as not opened unless both directions ran.
        if (!s.ran || !r.ran) {
            std::printf("| %s | could not open | | | | | | | | | |\n", kLinks[k].name);
            continue;
        }
        std::printf("| %s | %.2f | %zu | %s | %llu | %.0f | %.2f | %zu | %s | %llu | %.0f |\n", kLinks[k].name, s.mbPerSecond,
                    s.lost, Ratio(s.mbPerSecond, sends[0].mbPerSecond).c_str(), static_cast<unsigned long long>(s.allocations),
                    s.cpuPercent, r.mbPerSecond, r.lost, Ratio(r.mbPerSecond, receives[0].mbPerSecond).c_str(),
                    static_cast<unsigned long long>(r.allocations), r.cpuPercent);
    }
    // Microseconds per chunk are 512 bytes over MB/s, which is bytes per microsecond: 10 MB/s
    // gives 51 us.
    const Throughput& engineSend = sends[kKinds - 1];
    if (engineSend.ran)
        std::printf("\nTComm32 write: %.0f us per 512-byte chunk (one chunk per transmitter-empty event).\n",
                    512 / engineSend.mbPerSecond);

    std::printf("\n### Notification latency, one byte on the far end until the receiver has it, %d trials\n\n", trials);
    std::printf("| link | p50 us | p99 us | p50 vs raw |\n|---|---:|---:|---:|\n");
    for (std::size_t k = 0; k < kKinds; ++k) {
        const Latency& l = latencies[k];
        // A link that did not open gets no latency row.
        if (!l.ran) continue;
        std::printf("| %s | %.1f | %.1f | %s |\n", kLinks[k].name, l.p50us, l.p99us, Ratio(l.p50us, latencies[0].p50us).c_str());
    }

    std::fprintf(stderr, "idle CPU (%d s)...\n", idleSeconds);
    std::printf("\n### Idle CPU, port open and silent\n\n| case | seconds | CPU %% of one core |\n|---|---:|---:|\n");
    {
        PtyPair pty;
        Arrival arrival;
        // The raw link listens so that its poll() thread exists for the idle window; nothing is
        // ever written to it.
        auto raw = OpenRawLink(pty.SlavePath());
        raw->Listen(arrival);
        std::printf("| raw: a thread in poll() | %d | %.3f |\n", idleSeconds, IdleCpuPercent(idleSeconds));
    }
    {
        PtyPair pty;
        // The engine is only opened, not listened on, so what is measured is the CPU its own
        // threads use on a silent port.
        auto engine = OpenEngineLink(pty.SlavePath());
        std::printf("| TComm32 open, silent | %d | %.3f |\n", idleSeconds, IdleCpuPercent(idleSeconds));
        // Closing the master takes the line away from the open engine; the next row measures 3 s
        // in that state.
        pty.CloseMaster();
        std::printf("| TComm32 open, line gone (wait retried every 1 ms) | 3 | %.3f |\n", IdleCpuPercent(3));
    }
    return 0;
}
