#pragma once
// Waitable events in the manner of the system's event objects: manual- or auto-reset,
// signalled from any thread. On Linux each one is an eventfd, so a thread can wait for several
// events and file descriptors at once in one poll() and never spins; on Windows it is the
// system's event object, whose handle Fd() carries as the 32-bit value every handle of the
// system fits in (HandleToLong).
#include <cstddef>
#include <initializer_list>

#include "platform/rtl/Export.h"

namespace Rtl {

constexpr int kInfinite = -1;
constexpr int kWaitTimeout = -1;
constexpr int kWaitFailed = -2;

class ORVANE_EXPORT TEvent {
public:
    // Throws std::system_error when the system has no descriptor left.
    TEvent(bool manualReset, bool initialState);
    ~TEvent();
    TEvent(const TEvent&) = delete;
    TEvent& operator=(const TEvent&) = delete;

    void Set();
    void Reset();
    bool IsSet() const;
    // True when signalled within timeoutMs (kInfinite waits for ever). An auto-reset event is
    // reset by the wait that sees it.
    bool Wait(int timeoutMs = kInfinite);

    int Fd() const { return fd_; }
    bool ManualReset() const { return manualReset_; }

    // Consumes the signal of an auto-reset event after poll() saw it; false when another waiter
    // took it first. Always true for a manual-reset event.
    bool Acquire();

private:
    int fd_;
    bool manualReset_;
};

// Waits until one of the events is signalled; returns its index, kWaitTimeout or kWaitFailed.
// The lowest index wins when several are signalled. At most 8 events.
ORVANE_EXPORT int WaitForAny(std::initializer_list<TEvent*> events, int timeoutMs = kInfinite);

}  // namespace Rtl
