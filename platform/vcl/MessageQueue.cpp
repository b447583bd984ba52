#include "platform/vcl/MessageQueue.h"

#include <chrono>

namespace Vcl {

class TNotifyWindow {
public:
    TWndMethod Method;
    std::shared_ptr<TMessageQueue> Queue;
};

std::shared_ptr<TMessageQueue> TMessageQueue::ForCurrentThread()
{
    thread_local std::shared_ptr<TMessageQueue> queue;
    if (!queue) queue = std::make_shared<TMessageQueue>();
    return queue;
}

TMessageQueue::TMessageQueue() : ring_(std::make_unique<Entry[]>(Capacity)), wake_(true, false) {}

bool TMessageQueue::Post(HWND window, unsigned msg, std::uintptr_t wParam, std::intptr_t lParam)
{
    std::lock_guard guard(lock_);
    if (count_ == Capacity) return false;
    ring_[(head_ + count_) % Capacity] = Entry{window, TMessage{msg, wParam, lParam, 0}};
    // The descriptor changes with the count, under the lock: a signal given after the lock would
    // land after the owner had taken the message and reset it, and leave it readable for good.
    if (count_++ == 0) wake_.Set();
    return true;
}

void TMessageQueue::ResetWakeIfEmpty()
{
    if (count_ == 0) wake_.Reset();
}

bool TMessageQueue::DispatchOne()
{
    Entry entry;
    {
        std::lock_guard guard(lock_);
        if (count_ == 0) return false;
        entry = ring_[head_];
        head_ = (head_ + 1) % Capacity;
        --count_;
        ResetWakeIfEmpty();
    }
    entry.Window->Method(entry.Message);
    return true;
}

int TMessageQueue::ProcessMessages()
{
    const std::size_t waiting = Count();
    int delivered = 0;
    while (static_cast<std::size_t>(delivered) < waiting && DispatchOne()) ++delivered;
    return delivered;
}

bool TMessageQueue::WaitMessage(int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        {
            std::lock_guard guard(lock_);
            if (count_ > 0) return true;
            // Nothing waits, so nothing may keep the descriptor readable (a stray signal would
            // end every wait from here on at once).
            wake_.Reset();
        }
        int wait = Rtl::kInfinite;
        if (timeoutMs >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            wait = left > 0 ? static_cast<int>(left) : 0;
        }
        if (!wake_.Wait(wait)) return Count() > 0;
    }
}

int TMessageQueue::Pump(int timeoutMs)
{
    return WaitMessage(timeoutMs) ? ProcessMessages() : 0;
}

std::size_t TMessageQueue::Count() const
{
    std::lock_guard guard(lock_);
    return count_;
}

void TMessageQueue::Forget(HWND window)
{
    std::lock_guard guard(lock_);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < count_; ++i) {
        const Entry& e = ring_[(head_ + i) % Capacity];
        if (e.Window != window) ring_[(head_ + kept++) % Capacity] = e;
    }
    count_ = kept;
    ResetWakeIfEmpty();
}

HWND AllocateHWnd(TWndMethod method)
{
    return new TNotifyWindow{method, TMessageQueue::ForCurrentThread()};
}

void DeallocateHWnd(HWND window)
{
    if (window == nullptr) return;
    window->Queue->Forget(window);
    delete window;
}

bool PostMessage(HWND window, unsigned msg, std::uintptr_t wParam, std::intptr_t lParam)
{
    return window != nullptr && window->Queue->Post(window, msg, wParam, lParam);
}

std::intptr_t DefWindowProc(HWND, unsigned, std::uintptr_t, std::intptr_t)
{
    return 0;
}

}  // namespace Vcl
