#pragma once
// What a TCommPackage shares with its timer thread. Both hold it; the last to let go frees it,
// so the thread may outlive the object's wait for it without touching freed memory.
#include <atomic>
#include <mutex>

#include "platform/rtl/Event.h"
#include "comm/TOrvaneCommPkg.h"

namespace OrvaneComm32 {

struct TCommPackage::TTimerShared {
    explicit TTimerShared(TCommPackage* package) : owner(package) {}

    // The package layer's one lock: every receive pass, timer pass, send step, owner operation
    // and reset runs under it.
    std::mutex lock;
    // Auto-reset; wakes the timer thread.
    Rtl::TEvent wake{false, false};
    // Cleared by the destructor under the lock, together with owner: once the thread sees it
    // clear (under the lock), it touches nothing but this record.
    std::atomic<bool> running{true};
    std::atomic<bool> alive{false};
    TCommPackage* owner;
};

}  // namespace OrvaneComm32
