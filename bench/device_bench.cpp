// Notification delivery of the comm device component with SyncEvents set, against a plain
// condition-variable handoff measured in the same run:
//  1. posting cost on the notifying thread, in ns per notification, and the allocations it
//     makes: a notification raised by the engine (through the package layer and the component
//     to the owner thread's queue), a bare PostMessage, and a mutex + condition-variable ring;
//  2. delivery latency to the owner thread (p50, p99) of one notification at a time, the owner
//     waiting in its message pump, against a consumer waiting on the condition variable.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "bench/ThreadAllocations.h"
#include "comm/OvCommDevice.h"
#include "platform/rtl/Event.h"
#include "bench/CommandLine.h"

using Rtl::TCommNotifyEvent;
using Rtl::TObject;
using Vcl::TComponent;

using Clock = std::chrono::steady_clock;
using OrvaneComm32::TOvCommDevice;

namespace {

constexpr int kBatch = 5000;  // half the owner queue, so a slow owner never drops
constexpr int kBatches = 200;
constexpr int kTrials = 10000;
constexpr int kRounds = 10;

struct Notification {
    int Kind;
    TObject* Sender;
    int NotifyType;
};

// The baseline: a fixed ring under a mutex, the consumer woken by a condition variable.
class CondVarHandoff {
public:
    void Post(const Notification& n)
    {
        {
            std::lock_guard guard(lock_);
            if (count_ == ring_.size()) return;
            ring_[(head_ + count_++) % ring_.size()] = n;
        }
        ready_.notify_one();
    }
    // Waits for one notification; false once stopped and empty.
    bool Take(Notification& n)
    {
        std::unique_lock guard(lock_);
        ready_.wait(guard, [&] { return count_ > 0 || stopped_; });
        if (count_ == 0) return false;
        n = ring_[head_];
        head_ = (head_ + 1) % ring_.size();
        --count_;
        return true;
    }
    void Stop()
    {
        {
            std::lock_guard guard(lock_);
            stopped_ = true;
        }
        ready_.notify_all();
    }

private:
    std::mutex lock_;
    std::condition_variable ready_;
    std::vector<Notification> ring_ = std::vector<Notification>(10000);
    std::size_t head_ = 0, count_ = 0;
    bool stopped_ = false;
};

struct PostingResult {
    double NsPerNotification;
    double AllocationsPerNotification;
};

// Runs post() kBatch times per batch on a thread of its own while the calling thread takes the
// notifications with drain() (which blocks until there are some) and counts them in taken; each
// batch starts once the one before it has been taken. The best batch counts (the machine is
// shared).
template <class Post, class Drain>
PostingResult MeasurePosting(Post post, Drain drain, const std::atomic<long>& taken)
{
    double best = 1e18;
    long allocated = 0;
    Rtl::TEvent drained(false, false);
    std::thread poster([&] {
        for (int b = 0; b < kBatches; ++b) {
            const long before = Bench::ThreadAllocations();
            const auto t0 = Clock::now();
            for (int i = 0; i < kBatch; ++i) post(i);
            const double ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / kBatch;
            allocated += Bench::ThreadAllocations() - before;
            best = std::min(best, ns);
            drained.Wait();
        }
    });
    const long start = taken.load();
    for (long b = 1; b <= kBatches; ++b) {
        while (taken.load() < start + b * kBatch) drain();
        drained.Set();
    }
    poster.join();
    return {best, static_cast<double>(allocated) / (static_cast<double>(kBatches) * kBatch)};
}

struct Percentiles {
    double P50, P99;
};

Percentiles Summarise(std::vector<double>& us)
{
    std::sort(us.begin(), us.end());
    return {us[us.size() / 2], us[us.size() * 99 / 100]};
}

// The owner of the component: counts deliveries and measures the latency of each.
class Owner : public TComponent {
public:
    Owner() : TComponent(nullptr) {}
    void CommNotify(TObject*, int)
    {
        if (measuring) {
            latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - Clock::time_point(Clock::duration(stamp.load()))).count());
            ack.Set();
        }
        taken.fetch_add(1);
    }
    std::atomic<long> taken{0};
    std::atomic<Clock::rep> stamp{0};
    std::atomic<bool> measuring{false};
    std::vector<double> latencies;
    Rtl::TEvent ack{false, false};
};

}  // namespace

int main(int argc, char** argv)
{
    if (const int status = Bench::CheckCommandLine(argc, argv, "device_bench",
                                                   "The comm device component's notifications: posting cost and delivery latency to the\n"
                                                   "owner thread, against a condition-variable handoff.");
        status >= 0)
        return status;
    Owner owner;
    auto* device = new TOvCommDevice(&owner);
    device->OnCommNotify = TCommNotifyEvent::Bind<&Owner::CommNotify>(&owner);
    const auto queue = Vcl::TMessageQueue::ForCurrentThread();
    OrvaneComm32::TComm32* engine = device->Engine();

    // 1. Posting cost.
    const auto pump = [&] { queue->Pump(Rtl::kInfinite); };
    const PostingResult viaEngine = MeasurePosting([&](int) { engine->CommNotify(OrvaneComm32::EV_RXCHAR); }, pump, owner.taken);

    // A bare PostMessage to a window of the same thread's queue.
    struct Window {
        std::atomic<long>* taken;
        void Proc(Vcl::TMessage&) { taken->fetch_add(1); }
    } counter{&owner.taken};
    const Vcl::HWND window = Vcl::AllocateHWnd(Vcl::TWndMethod::Bind<&Window::Proc>(&counter));
    const PostingResult bare = MeasurePosting([&](int i) { Vcl::PostMessage(window, Vcl::WM_USER + 2, 0, i); }, pump, owner.taken);
    Vcl::DeallocateHWnd(window);

    CondVarHandoff handoff;
    std::atomic<long> cvTaken{0};
    const PostingResult condVar = MeasurePosting([&](int i) { handoff.Post({1026, device, i}); },
                                                 [&] {
                                                     Notification n;
                                                     if (handoff.Take(n)) cvTaken.fetch_add(1);
                                                 },
                                                 cvTaken);

    std::printf("# Notification delivery with SyncEvents set\n\n");
    std::printf("## Posting on the notifying thread (best of %d batches of %d)\n\n", kBatches, kBatch);
    std::printf("| path | ns per notification | allocations per notification | vs condition variable |\n|---|---|---|---|\n");
    std::printf("| engine notification through the package layer and the component | %.1f | %.3f | %.2f |\n", viaEngine.NsPerNotification,
                viaEngine.AllocationsPerNotification, viaEngine.NsPerNotification / condVar.NsPerNotification);
    std::printf("| bare PostMessage | %.1f | %.3f | %.2f |\n", bare.NsPerNotification, bare.AllocationsPerNotification,
                bare.NsPerNotification / condVar.NsPerNotification);
    std::printf("| baseline: mutex ring + condition variable | %.1f | %.3f | 1.00 |\n\n", condVar.NsPerNotification,
                condVar.AllocationsPerNotification);

    // 2. Latency: one notification at a time, the owner blocked in its pump; in rounds that
    // alternate with the baseline, so both meet the same load on a shared machine.
    owner.measuring = true;
    std::vector<double> cvLatencies;
    for (int round = 0; round < kRounds; ++round) {
        std::atomic<bool> stop{false};
        std::thread notifier([&] {
            for (int i = 0; i < kTrials / kRounds; ++i) {
                owner.stamp.store(Clock::now().time_since_epoch().count());
                engine->CommNotify(OrvaneComm32::EV_RXCHAR);
                owner.ack.Wait();
            }
            owner.measuring = false;  // the pump has delivered the last one
            stop = true;
            engine->CommNotify(OrvaneComm32::EV_RXCHAR);  // wakes the pump for the last time
        });
        while (!stop.load()) queue->Pump(Rtl::kInfinite);
        notifier.join();
        queue->ProcessMessages();
        owner.measuring = true;

        CondVarHandoff handoff;
        std::atomic<Clock::rep> stamp{0};
        Rtl::TEvent ack(false, false);
        std::thread producer([&] {
            for (int i = 0; i < kTrials / kRounds; ++i) {
                stamp.store(Clock::now().time_since_epoch().count());
                handoff.Post({1026, device, 1});
                ack.Wait();
            }
            handoff.Stop();
        });
        for (Notification n; handoff.Take(n);) {
            cvLatencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - Clock::time_point(Clock::duration(stamp.load()))).count());
            ack.Set();
        }
        producer.join();
    }
    const Percentiles owned = Summarise(owner.latencies);
    const Percentiles cv = Summarise(cvLatencies);

    std::printf("## Delivery latency to the owner thread (%d notifications, one at a time)\n\n", kTrials);
    std::printf("| path | p50 µs | p99 µs | p50 vs condition variable | p99 vs condition variable |\n|---|---|---|---|---|\n");
    std::printf("| engine notification to OnCommNotify on the owner thread | %.1f | %.1f | %.2f | %.2f |\n", owned.P50, owned.P99,
                owned.P50 / cv.P50, owned.P99 / cv.P99);
    std::printf("| baseline: condition-variable handoff | %.1f | %.1f | 1.00 | 1.00 |\n", cv.P50, cv.P99);

    delete device;
    return 0;
}
