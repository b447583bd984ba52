#pragma once
// Hidden notification windows and the per-thread message queue behind them: the means by which
// other threads hand a small message to the thread that made a window, to be handled there in
// posting order.
//
// A thread that makes a window (AllocateHWnd) gets a message queue, a fixed ring of
// TMessageQueue::Capacity messages. PostMessage, from any thread, copies the message into that
// ring under a short lock and allocates nothing; when the ring is full the message is dropped and
// PostMessage returns false. The owner thread's loop delivers the messages to the windows'
// procedures. Two kinds of loop drive a queue:
//   - a console program or test pumps it itself: ProcessMessages() delivers what waits,
//     WaitMessage(timeout) blocks until something waits (see Pump());
//   - an event loop watches WakeFd(), which is readable exactly while messages wait, and calls
//     ProcessMessages() when it is (the Qt binding in platform/qt/ does this). Whatever takes
//     the last message (a nested loop, a look on another wake-up, a window that goes) leaves
//     it unreadable, so such a loop wakes only for messages.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/rtl/Closure.h"
#include "platform/rtl/Event.h"
#include "platform/rtl/Export.h"
#include "platform/rtl/SystemNamesBegin.h"

namespace Vcl {

using Rtl::TClosure;

// The first message number of a program's own, under our name and the system's spelling
// (which after <windows.h> serves unqualified only, as the system's macro).
constexpr unsigned wmUser = 0x0400;
constexpr unsigned WM_USER = wmUser;

struct TMessage {
    unsigned Msg;
    std::uintptr_t WParam;
    std::intptr_t LParam;
    std::intptr_t Result;
};

using TWndMethod = TClosure<void(TMessage&)>;

class TNotifyWindow;
using HWND = TNotifyWindow*;

class ORVANE_EXPORT TMessageQueue {
public:
    // Messages one thread's queue holds; a post to a full queue is dropped.
    static constexpr std::size_t Capacity = 10000;

    // The calling thread's queue, made at the first call. It lives while the thread runs or a
    // window made on the thread exists.
    static std::shared_ptr<TMessageQueue> ForCurrentThread();

    TMessageQueue();
    TMessageQueue(const TMessageQueue&) = delete;
    TMessageQueue& operator=(const TMessageQueue&) = delete;

    // Any thread. False, and the message is lost, when the queue is full.
    bool Post(HWND window, unsigned msg, std::uintptr_t wParam, std::intptr_t lParam);

    // The owner thread's side. A handler may pump the queue again (a nested loop).
    //
    // Delivers the oldest waiting message; false when none waits. An exception from the window
    // procedure passes to the caller, after the message has left the queue.
    bool DispatchOne();
    // Delivers the messages that wait when it is called (not those posted meanwhile); returns
    // how many. Exceptions pass as in DispatchOne; the rest stay queued.
    int ProcessMessages();
    // Blocks until a message waits or timeoutMs passes (Rtl::kInfinite: no limit).
    bool WaitMessage(int timeoutMs);
    // WaitMessage, then ProcessMessages: the console program's loop step. Returns how many
    // messages were delivered.
    int Pump(int timeoutMs);

    // Readable (poll, select, a socket notifier) exactly while at least one message waits.
    int WakeFd() const { return wake_.Fd(); }
    std::size_t Count() const;

    // Forgets the window's waiting messages (DeallocateHWnd).
    void Forget(HWND window);

private:
    struct Entry {
        HWND Window;  // null once the window is gone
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

// Makes a hidden window on the calling thread whose procedure is method. Raises
// std::system_error when the thread's queue cannot get its wake descriptor.
ORVANE_EXPORT HWND AllocateHWnd(TWndMethod method);
// Destroys the window, on the thread that made it; its waiting messages are dropped.
ORVANE_EXPORT void DeallocateHWnd(HWND window);
// Any thread; the window must exist. False when the queue is full.
ORVANE_EXPORT bool PostMessage(HWND window, unsigned msg, std::uintptr_t wParam, std::intptr_t lParam);
// The default window procedure: handles nothing and returns 0.
ORVANE_EXPORT std::intptr_t DefWindowProc(HWND window, unsigned msg, std::uintptr_t wParam, std::intptr_t lParam);

}  // namespace Vcl

#include "platform/rtl/SystemNamesEnd.h"
