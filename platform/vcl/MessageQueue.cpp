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
    bool wake = false;
    {
        std::lock_guard guard(lock_);
        if (count_ == Capacity) return false;
        ring_[(head_ + count_) % Capacity] = Entry{window, TMessage{msg, wParam, lParam, 0}};
        ++count_;
        wake = !signalled_;
        signalled_ = true;
    }
    // Outside the lock: the owner may wake up and take the message before this returns, and a
    // wake-up that finds the queue already empty only costs it one more look.
    if (wake) wake_.Set();
    return true;
}

void TMessageQueue::ResetWakeIfEmpty()
{
    if (count_ == 0 && signalled_) {
        signalled_ = false;
        wake_.Reset();
    }
}

bool TMessageQueue::DispatchOne()
{
    Entry entry;
    {
        std::lock_guard guard(lock_);
        if (count_ == 0) {
            ResetWakeIfEmpty();
            return false;
        }
        entry = ring_[head_];
        head_ = (head_ + 1) % Capacity;
        --count_;
    }
    entry.Window->Method(entry.Message);
    return true;
}

int TMessageQueue::ProcessMessages()
{
    const std::size_t waiting = Count();
    int delivered = 0;
    while (static_cast<std::size_t>(delivered) < waiting && DispatchOne()) ++delivered;
    std::lock_guard guard(lock_);
    ResetWakeIfEmpty();
    return delivered;
}

bool TMessageQueue::WaitMessage(int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (bool woken = false;; woken = true) {
        {
            std::lock_guard guard(lock_);
            if (count_ > 0) return true;
            if (woken) {
                // A wake-up that finds nothing: the message it was for has been taken, and a
                // poster's signal, given outside the lock, may have come after the descriptor
                // was reset for that. Reset it whatever signalled_ says, or it stays readable and
                // every wait from here on returns at once.
                signalled_ = false;
                wake_.Reset();
            } else {
                ResetWakeIfEmpty();
            }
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
