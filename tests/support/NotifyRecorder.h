#pragma once
// Records the notifications that reach two callbacks - a package layer's OnNotify and the
// engine callback it chains to - in the order they arrive, from any thread.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/rtl/Closure.h"

namespace TestSupport {

using Rtl::TCommNotifyEvent;
using Rtl::TObject;

class NotifyRecorder {
public:
    enum Source { Package, Chained };
    using Entry = std::pair<Source, int>;

    TCommNotifyEvent PackageCallback() { return TCommNotifyEvent::Bind<&NotifyRecorder::OnPackage>(this); }
    TCommNotifyEvent ChainedCallback() { return TCommNotifyEvent::Bind<&NotifyRecorder::OnChained>(this); }

    std::vector<Entry> Take()
    {
        std::lock_guard<std::mutex> guard(lock_);
        std::vector<Entry> out;
        out.swap(entries_);
        threads_.clear();
        return out;
    }

    // Like Take, but only what was told on the calling thread: what a call made here raised,
    // without what another thread (a package layer's timer) told meanwhile.
    std::vector<Entry> TakeToldHere()
    {
        std::lock_guard<std::mutex> guard(lock_);
        std::vector<Entry> out;
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            if (threads_[i] == std::this_thread::get_id()) out.push_back(entries_[i]);
        }
        entries_.clear();
        threads_.clear();
        return out;
    }

    // Waits until at least count package notifications with any of bits are recorded (and not
    // taken yet).
    bool WaitForPackage(std::size_t count, int bits = ~0, std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        std::unique_lock<std::mutex> guard(lock_);
        return arrived_.wait_for(guard, timeout, [&] { return PackageCount(bits) >= count; });
    }

    TObject* LastSender() const
    {
        std::lock_guard<std::mutex> guard(lock_);
        return lastSender_;
    }

private:
    void OnPackage(TObject* sender, int NotifyType) { Record(sender, Package, NotifyType); }
    void OnChained(TObject* sender, int NotifyType) { Record(sender, Chained, NotifyType); }

    void Record(TObject* sender, Source source, int NotifyType)
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (source == Package) lastSender_ = sender;
        entries_.emplace_back(source, NotifyType);
        threads_.push_back(std::this_thread::get_id());
        arrived_.notify_all();
    }

    std::size_t PackageCount(int bits) const
    {
        std::size_t n = 0;
        for (const auto& e : entries_) n += e.first == Package && (e.second & bits) != 0;
        return n;
    }

    mutable std::mutex lock_;
    std::condition_variable arrived_;
    std::vector<Entry> entries_;
    std::vector<std::thread::id> threads_;  // the thread each entry was told on
    TObject* lastSender_ = nullptr;
};

}  // namespace TestSupport
