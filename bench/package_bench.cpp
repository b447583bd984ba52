// Packet layer benchmarks. Each figure comes with a baseline measured in the same run:
//  1. encoder and head/tail receiver throughput on 4 KiB packages of random bytes, against a
//     plain memcpy of the same bytes;
//  2. framed packages per second over a pseudo-terminal pair, both ways, every package checked,
//     against raw bytes per second over the same pair;
//  3. silence framing: the delay between a package's last byte and its notification, over
//     1,000 packages sent with gaps, in intervals.
#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "comm/TOrvaneCommPkg.h"
#include "tests/support/PtyPair.h"
#include "bench/CommandLine.h"

using Rtl::TCommNotifyEvent;
using Rtl::TObject;

using namespace OrvaneComm32;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<unsigned char>;

namespace {

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Keeps the compiler from dropping work whose result is not used.
void Consume(const void* p)
{
    asm volatile("" : : "r"(p) : "memory");
}

std::vector<Bytes> RandomPayloads(std::size_t count, std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<Bytes> payloads(count, Bytes(size));
    for (Bytes& p : payloads)
        for (unsigned char& b : p) b = static_cast<unsigned char>(random());
    return payloads;
}

// An engine in memory: Read hands out a given block, Write appends to a buffer or only counts.
class MemoryEngine : public TComm32 {
public:
    void Serve(const unsigned char* p, std::size_t n)
    {
        in_ = p;
        left_ = n;
    }
    long Read(void* dst, long n) override
    {
        const std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(n), left_);
        std::memcpy(dst, in_, take);
        in_ += take;
        left_ -= take;
        return static_cast<long>(take);
    }
    long Write(const void* src, long n) override
    {
        if (keep) written.insert(written.end(), static_cast<const unsigned char*>(src), static_cast<const unsigned char*>(src) + n);
        return n;
    }
    bool keep = false;
    Bytes written;

private:
    const unsigned char* in_ = nullptr;
    std::size_t left_ = 0;
};

// Best of five timed runs of fn, in seconds.
template <class Fn>
double Best(Fn fn)
{
    double best = 1e9;
    for (int run = 0; run < 5; ++run) {
        const auto start = Clock::now();
        fn();
        best = std::min(best, Seconds(Clock::now() - start));
    }
    return best;
}

// ---------------------------------------------------------------------------------------------
// 1. Throughput in memory

void Throughput()
{
    constexpr std::size_t kSize = 4096, kPackages = 256, kRounds = 16;
    const auto payloads = RandomPayloads(kPackages, kSize, 1);
    const double megabytes = static_cast<double>(kSize * kPackages * kRounds) / 1e6;

    Bytes copy(kSize);
    const double memcpySeconds = Best([&] {
        for (std::size_t r = 0; r < kRounds; ++r)
            for (const Bytes& p : payloads) {
                std::memcpy(copy.data(), p.data(), kSize);
                Consume(copy.data());
            }
    });

    MemoryEngine engine;
    TCommPackage package(&engine);
    package.fSetPkgType(cptFrameHeadTail);
    package.fSetActive(true);
    const double encodeSeconds = Best([&] {
        for (std::size_t r = 0; r < kRounds; ++r)
            for (const Bytes& p : payloads) package.WritePackage(p.data(), kSize);
    });

    // The line: every package framed; each one is served and announced in turn.
    engine.keep = true;
    std::vector<std::size_t> ends;
    for (const Bytes& p : payloads) {
        package.WritePackage(p.data(), kSize);
        ends.push_back(engine.written.size());
    }
    const Bytes line = std::move(engine.written);
    engine.keep = false;
    Bytes received(kSize);
    std::size_t wrong = 0;
    auto receiveAll = [&](bool check) {
        std::size_t at = 0;
        for (std::size_t i = 0; i < kPackages; ++i) {
            engine.Serve(line.data() + at, ends[i] - at);
            at = ends[i];
            engine.OnCommNotify(&engine, EV_RXCHAR);
            const unsigned long n = package.ReadPackage(received.data(), kSize);
            if (check && (n != kSize || received != payloads[i])) ++wrong;
        }
    };
    receiveAll(true);
    const double receiveSeconds = Best([&] {
        for (std::size_t r = 0; r < kRounds; ++r) receiveAll(false);
    });

    std::printf("Throughput, 4 KiB packages of random bytes (%zu MB per run, best of 5)\n", static_cast<std::size_t>(megabytes));
    std::printf("  memcpy baseline            %9.0f MB/s\n", megabytes / memcpySeconds);
    std::printf("  WritePackage + encoder     %9.0f MB/s   %.3f x memcpy\n", megabytes / encodeSeconds, memcpySeconds / encodeSeconds);
    std::printf("  receiver + ReadPackage     %9.0f MB/s   %.3f x memcpy   (%zu packages wrong)\n", megabytes / receiveSeconds,
                memcpySeconds / receiveSeconds, wrong);
}

// ---------------------------------------------------------------------------------------------
// Over a pseudo-terminal pair: the layer on a real engine at the slave, the far end raw.

// Collects notifications (the engine's or the package layer's) for a waiting thread.
class Notifications {
public:
    void OnNotify(TObject*, int NotifyType)
    {
        const auto now = Clock::now();
        {
            std::lock_guard<std::mutex> guard(lock_);
            bits_ |= NotifyType;
            for (int bit = 0; bit < kBits; ++bit)
                if (NotifyType & (1 << bit)) at_[bit] = now;
        }
        changed_.notify_all();
    }
    // Waits for bit; returns when it came (and clears it), with the time of its latest
    // notification, or false after 5 s.
    bool Wait(int bit, Clock::time_point* at = nullptr)
    {
        std::unique_lock<std::mutex> guard(lock_);
        if (!changed_.wait_for(guard, std::chrono::seconds(5), [&] { return (bits_ & bit) != 0; })) return false;
        bits_ &= ~bit;
        if (at) *at = at_[std::countr_zero(static_cast<unsigned>(bit))];
        return true;
    }

private:
    static constexpr int kBits = 16;
    std::mutex lock_;
    std::condition_variable changed_;
    int bits_ = 0;
    Clock::time_point at_[kBits];
};

// A package layer on a real engine at the slave end; the far end is the test's, raw.
struct PtyLayer {
    explicit PtyLayer(TCommPackageType type)
    {
        engine.fSetPortName(Rtl::FromUtf8(pty.SlavePath()));
        engine.OnCommNotify = TCommNotifyEvent::Bind<&Notifications::OnNotify>(&engineNotes);
        package = std::make_unique<TCommPackage>(&engine);
        package->OnNotify = TCommNotifyEvent::Bind<&Notifications::OnNotify>(&notes);
        package->fSetPkgType(type);
        engine.Open();
        package->fSetActive(true);
    }
    ~PtyLayer()
    {
        package->fSetActive(false);
        engine.Close();
    }
    TestSupport::PtyPair pty;
    TComm32 engine;
    Notifications engineNotes;  // the engine's own, chained behind the layer
    Notifications notes;        // the layer's
    std::unique_ptr<TCommPackage> package;
};

// Encodes a payload for the line, through a layer on a memory engine.
class LineCodec {
public:
    LineCodec()
    {
        engine_.keep = true;
        package_.fSetPkgType(cptFrameHeadTail);
        package_.fSetActive(true);
    }
    Bytes Encode(const Bytes& payload)
    {
        engine_.written.clear();
        package_.WritePackage(payload.data(), payload.size());
        return engine_.written;
    }
    // Feeds line bytes; calls got(payload) for every package completed.
    template <class Got>
    void Decode(const unsigned char* p, std::size_t n, Got got)
    {
        engine_.Serve(p, n);
        engine_.OnCommNotify(&engine_, EV_RXCHAR);
        Bytes buf(package_.PackageSize());
        while (const unsigned long len = package_.ReadPackage(buf.data(), buf.size())) got(Bytes(buf.begin(), buf.begin() + len));
    }

private:
    MemoryEngine engine_;
    TCommPackage package_{&engine_};
};

// ---------------------------------------------------------------------------------------------
// 2. End to end

void EndToEnd()
{
    constexpr std::size_t kSize = 256, kPackages = 2000, kWindow = 8;
    const auto payloads = RandomPayloads(kPackages, kSize, 2);
    LineCodec codec;
    std::string line;
    std::vector<std::size_t> ends;
    for (const Bytes& p : payloads) {
        const Bytes wire = codec.Encode(p);
        line.append(wire.begin(), wire.end());
        ends.push_back(line.size());
    }
    const double kilobytes = static_cast<double>(line.size()) / 1e3;
    std::printf("\nEnd to end over a pseudo-terminal pair, %zu packages of %zu random bytes (%.0f KB framed)\n", kPackages, kSize,
                kilobytes);
    auto report = [&](const char* what, double seconds, double baseline, std::size_t got, std::size_t wrong) {
        std::printf("  %-15s %8.0f packages/s %8.0f KB/s   %.2f x raw bytes   (%zu of %zu arrived, %zu wrong)\n", what, got / seconds,
                    kilobytes * got / kPackages / seconds, baseline / seconds, got, kPackages, wrong);
    };

    // Line to layer: the far end keeps a window of packages ahead of what was read, so that
    // nothing overflows the engine's queue or the package queue.
    double rawIn;
    {
        PtyLayer layer(cptFrameHeadTail);
        layer.package->fSetActive(false);  // the baseline: the same bytes, read raw
        std::size_t sent = 0, got = 0;
        char buf[2048];
        const auto start = Clock::now();
        while (got < line.size()) {
            const std::size_t ahead = std::min(kPackages, got / (kSize + 2) + kWindow);
            if (sent < ahead) {
                const std::size_t from = sent ? ends[sent - 1] : 0;
                layer.pty.Send(line.substr(from, ends[ahead - 1] - from));
                sent = ahead;
            }
            if (!layer.engineNotes.Wait(EV_RXCHAR)) break;
            long n;
            while ((n = layer.engine.Read(buf, sizeof buf)) > 0) got += static_cast<std::size_t>(n);
        }
        rawIn = Seconds(Clock::now() - start);
        if (got != line.size()) std::printf("  (raw baseline in: %zu of %zu bytes arrived)\n", got, line.size());
    }
    {
        PtyLayer layer(cptFrameHeadTail);
        std::size_t sent = 0, got = 0, wrong = 0;
        Bytes buf(kSize);
        const auto start = Clock::now();
        while (got < kPackages) {
            const std::size_t ahead = std::min(kPackages, got + kWindow);
            if (sent < ahead) {
                const std::size_t from = sent ? ends[sent - 1] : 0;
                layer.pty.Send(line.substr(from, ends[ahead - 1] - from));
                sent = ahead;
            }
            if (!layer.notes.Wait(EV_RXCHAR)) break;
            while (layer.package->ReadPackage(buf.data(), buf.size()) != 0) wrong += buf != payloads[got++];
        }
        report("line to layer", Seconds(Clock::now() - start), rawIn, got, wrong);
    }

    // Layer to line: the far end decodes what comes; the baseline writes the framed bytes raw.
    auto farEnd = [&](TestSupport::PtyPair& pty, std::size_t& got, std::size_t& wrong) {
        return std::thread([&] {
            LineCodec decoder;
            while (got < kPackages) {
                const std::string part = pty.Receive(1, 5000);
                if (part.empty()) break;
                decoder.Decode(reinterpret_cast<const unsigned char*>(part.data()), part.size(), [&](const Bytes& p) {
                    wrong += p != payloads[got];
                    ++got;
                });
            }
        });
    };
    double rawOut;
    {
        PtyLayer layer(cptFrameHeadTail);
        layer.package->fSetActive(false);
        std::size_t got = 0, wrong = 0;
        std::thread reader = farEnd(layer.pty, got, wrong);
        const auto start = Clock::now();
        for (std::size_t at = 0; at < line.size();) {
            const long n = layer.engine.Write(line.data() + at, static_cast<long>(line.size() - at));
            at += static_cast<std::size_t>(n);
            if (at < line.size() && !layer.engineNotes.Wait(EV_TXEMPTY)) break;
        }
        reader.join();
        rawOut = Seconds(Clock::now() - start);
        if (got != kPackages || wrong != 0) std::printf("  (raw baseline out: %zu of %zu arrived, %zu wrong)\n", got, kPackages, wrong);
    }
    {
        PtyLayer layer(cptFrameHeadTail);
        std::size_t got = 0, wrong = 0;
        std::thread reader = farEnd(layer.pty, got, wrong);
        const auto start = Clock::now();
        for (std::size_t i = 0; i < kPackages;) {
            if (layer.package->WritePackage(payloads[i].data(), kSize) != 0) ++i;
            else if (!layer.notes.Wait(EV_TXEMPTY)) break;
        }
        reader.join();
        report("layer to line", Seconds(Clock::now() - start), rawOut, got, wrong);
    }
}

// ---------------------------------------------------------------------------------------------
// 3. Silence framing

// Sorted delays in intervals, with the share outside one to two intervals.
void ReportDelays(const char* from, std::vector<double> delays, unsigned interval)
{
    std::sort(delays.begin(), delays.end());
    auto at = [&](double q) { return delays[static_cast<std::size_t>(q * static_cast<double>(delays.size() - 1))]; };
    const auto early = std::count_if(delays.begin(), delays.end(), [](double d) { return d < 1.0; });
    const auto late = std::count_if(delays.begin(), delays.end(), [](double d) { return d > 2.0; });
    std::printf("  from %-26s min %.3f  p50 %.3f  p90 %.3f  p99 %.3f  max %.3f   below 1: %zd  above 2: %zd (worst by %.1f ms)\n", from,
                at(0), at(0.5), at(0.9), at(0.99), at(1), early, late, std::max(0.0, (at(1) - 2.0) * interval));
}

void SilenceDelays()
{
    constexpr std::size_t kPackages = 1000;
    constexpr unsigned kInterval = 20;
    PtyLayer layer(cptFrameTimeout);
    layer.package->fSetPkgInterval(kInterval);
    std::mt19937 random(3);
    std::vector<double> fromLine, fromEngine;
    std::size_t wrong = 0;
    Bytes buf(64);
    auto intervals = [&](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count() / kInterval; };
    for (std::size_t i = 0; i < kPackages; ++i) {
        std::string payload(16, '\0');
        for (char& c : payload) c = static_cast<char>(random());
        const auto written = Clock::now();  // the bytes leave in one write, right after
        layer.pty.Send(payload);
        Clock::time_point noted, received;
        if (!layer.notes.Wait(EV_RXCHAR, &noted) || !layer.engineNotes.Wait(EV_RXCHAR, &received)) break;
        fromLine.push_back(intervals(noted - written));
        fromEngine.push_back(intervals(noted - received));
        const unsigned long n = layer.package->ReadPackage(buf.data(), buf.size());
        wrong += n != payload.size() || std::memcmp(buf.data(), payload.data(), n) != 0;
        // A gap of any phase against the timer thread's passes, which follow the notification.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % (kInterval * 1000)));
    }
    std::printf("\nSilence framing, PackageInterval %u ms, %zu packages of 16 bytes with gaps (%zu wrong)\n", kInterval,
                fromLine.size(), wrong);
    std::printf("  delay until the package notification, in intervals:\n");
    ReportDelays("the write of the last byte", fromLine, kInterval);
    ReportDelays("the engine's byte event", fromEngine, kInterval);
}

}  // namespace

int main(int argc, char** argv)
{
    if (const int status = Bench::CheckCommandLine(argc, argv, "package_bench [throughput|endtoend|silence]",
                                                   "The packet layer: the encoder's and the receiver's throughput, packages end to end\n"
                                                   "and the silence framing's delays over a pseudo-terminal pair; all three, or the one named.", {}, 1);
        status >= 0)
        return status;
    const std::string only = argc > 1 ? argv[1] : "";
    // The machine is shared: its load tells how much scheduling noise to expect.
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        char load[64] = "";
        if (std::fgets(load, sizeof load, f)) std::printf("Load average: %s\n", load);
        std::fclose(f);
    }
    if (only.empty() || only == "throughput") Throughput();
    try {
        if (only.empty() || only == "endtoend") EndToEnd();
        if (only.empty() || only == "silence") SilenceDelays();
    } catch (const std::exception& e) {
        std::printf("\nPseudo-terminal benchmarks not run: %s\n", e.what());
    }
    return 0;
}
