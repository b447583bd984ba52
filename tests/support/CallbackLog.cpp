/*
 * Collects the engine's callbacks under one mutex and wakes waiters through one condition
 * variable. Attach binds the three callbacks to this log and keeps comm so that each notification
 * can record the receive queue's count. Every callback appends a text entry. Notifications also
 * store their bits and that count in two parallel lists, which WaitForBits, NotifiedBits and the
 * getters read.
 */
#include "tests/support/CallbackLog.h"

#include <cstdio>

using Rtl::TCommNotifyEvent;
using Rtl::TNotifyEvent;
using Rtl::TObject;

namespace TestSupport {

void CallbackLog::Attach(OrvaneComm32::TComm32& comm)
{
    comm_ = &comm;
    // The bindings point at this log, so the log must outlive any callback that comm can still
    // raise.
    comm.OnCommNotify = TCommNotifyEvent::Bind<&CallbackLog::Notify>(this);
    comm.AfterOpen = TNotifyEvent::Bind<&CallbackLog::AfterOpen>(this);
    comm.BeforeClose = TNotifyEvent::Bind<&CallbackLog::BeforeClose>(this);
}

void CallbackLog::Notify(TObject*, int notifyType)
{
    char text[32];
    std::snprintf(text, sizeof text, "notify 0x%x", notifyType);
    // Needs Attach first, since comm_ starts out null.
    Add(text, notifyType, comm_->InQueue()->Count());
}

// -1 marks an entry that is not a notification, so it goes only to entries_.
void CallbackLog::AfterOpen(TObject*) { Add("after open", -1); }
void CallbackLog::BeforeClose(TObject*) { Add("before close", -1); }

void CallbackLog::Add(std::string entry, int bits, long receiveCount)
{
    {
        std::lock_guard lock(mutex_);
        entries_.push_back(std::move(entry));
        // Keeps notifications_ and receiveCounts_ the same length, with one pair per notification.
        if (bits >= 0) {
            notifications_.push_back(bits);
            receiveCounts_.push_back(receiveCount);
        }
    }
    // Notifies after the lock is released, so woken waiters do not block on the mutex straight
    // away.
    changed_.notify_all();
}

std::vector<std::string> CallbackLog::Entries() const
{
    std::lock_guard lock(mutex_);
    return entries_;
}

void CallbackLog::Clear()
{
    std::lock_guard lock(mutex_);
    entries_.clear();
    notifications_.clear();
    receiveCounts_.clear();
}

std::vector<int> CallbackLog::Notifications() const
{
    std::lock_guard lock(mutex_);
    return notifications_;
}

std::vector<long> CallbackLog::ReceiveCounts() const
{
    std::lock_guard lock(mutex_);
    return receiveCounts_;
}

int CallbackLog::NotifiedBits() const
{
    std::lock_guard lock(mutex_);
    int bits = 0;
    for (int n : notifications_) bits |= n;
    return bits;
}

bool CallbackLog::WaitForBits(int bits, int timeoutMs)
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        // A single notification must carry all of bits. Bits spread over several notifications do
        // not count, unlike NotifiedBits.
        for (int n : notifications_)
            if ((n & bits) == bits) return true;
        return false;
    });
}

bool CallbackLog::WaitUntil(const std::function<bool()>& pred, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock lock(mutex_);
    // pred runs with mutex_ held, so it must not call Entries or any other method that takes that
    // same non-recursive mutex.
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // The 10 ms wait lets pred notice state outside the log that changes without a callback.
        changed_.wait_for(lock, std::chrono::milliseconds(10));
    }
    return true;
}

int ErrorCodeOf(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const OrvaneComm32::EComm32Error& e) {
        return e.ErrorCode;
    }
    return 0;
}

}  // namespace TestSupport
