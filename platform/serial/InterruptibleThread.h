#pragma once
// A helper thread that spends its life blocked in kernel calls that no descriptor can wake
// (waiting for a modem line to change, for the output to drain). Stop() sets the stop event,
// then interrupts the blocked call with a signal until the thread has left, and joins it.
//
// The signal is SIGRTMAX - 1; a handler that does nothing is installed for it once, unless
// the program has installed its own.
#include <atomic>
#include <optional>
#include <thread>

#include "platform/rtl/Event.h"
#include "platform/rtl/Export.h"

namespace Serial {

// Exported only so that its test reaches it; the header is not installed.
class ORVANE_EXPORT TInterruptibleThread {
public:
    TInterruptibleThread() = default;
    ~TInterruptibleThread() { Stop(); }
    TInterruptibleThread(const TInterruptibleThread&) = delete;
    TInterruptibleThread& operator=(const TInterruptibleThread&) = delete;

    // Runs body(context) on a new thread; false when none could be started.
    bool Start(void (*body)(void*), void* context);
    void Stop();

    bool Stopping() const { return stopping_.load(std::memory_order_acquire); }
    // Signalled by Stop(); a body that waits for work waits for this event too.
    Rtl::TEvent& StopEvent() { return *stop_; }

    // The signal Stop() interrupts blocked calls with.
    static int InterruptSignal();

private:
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    // Made by Start(), so that a helper never started costs no descriptor.
    std::optional<Rtl::TEvent> stop_;
    std::optional<Rtl::TEvent> left_;
};

}  // namespace Serial
