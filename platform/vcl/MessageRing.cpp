// The message queue on Linux: a fixed ring of our own under a short lock, with an eventfd that
// is readable exactly while a message waits.
#include <chrono>
#include <mutex>

#include "platform/rtl/Event.h"
#include "platform/vcl/MessageQueue.h"

namespace Vcl {

class TQueueState {
public:
    TQueueState() : ring_(std::make_unique<Entry[]>(TMessageQueue::Capacity)), wake_(true, false) {}

    bool Post(HWND window, unsigned msg, std::uintptr_t wParam, std::intptr_t lParam);
    bool DispatchOne();
    bool WaitMessage(int timeoutMs);
    std::size_t Count() const;
    int WakeFd() const { return wake_.Fd(); }
    // Forgets the window's waiting messages (DeallocateHWnd).
    void Forget(HWND window);

private:
    struct Entry {
        HWND Window;
        TMessage Message;
    };

    // Under the lock, after taking messages: the wake descriptor is readable exactly while a
    // message waits, so the last one taken makes it unreadable.
    void ResetWakeIfEmpty();

    mutable std::mutex lock_;
    std::unique_ptr<Entry[]> ring_;
    std::size_t head_ = 0;
    std::size_t count_ = 0;
    Rtl::TEvent wake_;
};

class TNotifyWindow {
public:
    TWndMethod Method;
    std::shared_ptr<TQueueState> Queue;
};

namespace {

// The calling thread's ring; its windows keep it while they exist.
std::shared_ptr<TQueueState> ThreadState()
{
    thread_local const auto state = std::make_shared<TQueueState>();
    return state;
}

}  // namespace

bool TQueueState::Post(HWND window, unsigned msg, std::uintptr_t wParam, std::intptr_t lParam)
{
    std::lock_guard guard(lock_);
    if (count_ == TMessageQueue::Capacity) return false;
    ring_[(head_ + count_) % TMessageQueue::Capacity] = Entry{window, TMessage{msg, wParam, lParam, 0}};
    // The descriptor changes with the count, under the lock: a signal given after the lock would
    // land after the owner had taken the message and reset it, and leave it readable for good.
    if (count_++ == 0) wake_.Set();
    return true;
}

void TQueueState::ResetWakeIfEmpty()
{
    if (count_ == 0) wake_.Reset();
}

bool TQueueState::DispatchOne()
{
    Entry entry;
    {
        std::lock_guard guard(lock_);
        if (count_ == 0) return false;
        entry = ring_[head_];
        head_ = (head_ + 1) % TMessageQueue::Capacity;
        --count_;
        ResetWakeIfEmpty();
    }
    entry.Window->Method(entry.Message);
    return true;
}

bool TQueueState::WaitMessage(int timeoutMs)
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

std::size_t TQueueState::Count() const
{
    std::lock_guard guard(lock_);
    return count_;
}

void TQueueState::Forget(HWND window)
{
    std::lock_guard guard(lock_);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < count_; ++i) {
        const Entry& e = ring_[(head_ + i) % TMessageQueue::Capacity];
        if (e.Window != window) ring_[(head_ + kept++) % TMessageQueue::Capacity] = e;
    }
    count_ = kept;
    ResetWakeIfEmpty();
}

TMessageQueue::TMessageQueue() : state_(ThreadState()) {}

bool TMessageQueue::Post(HWND window, unsigned msg, std::uintptr_t wParam, std::intptr_t lParam)
{
    return state_->Post(window, msg, wParam, lParam);
}

bool TMessageQueue::DispatchOne()
{
    return state_->DispatchOne();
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
    return state_->WaitMessage(timeoutMs);
}

int TMessageQueue::WakeFd() const
{
    return state_->WakeFd();
}

std::size_t TMessageQueue::Count() const
{
    return state_->Count();
}

HWND AllocateHWnd(TWndMethod method)
{
    return new TNotifyWindow{method, ThreadState()};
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
