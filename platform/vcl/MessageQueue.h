#pragma once
// Hidden notification windows and the per-thread message queue behind them: the means by which
// other threads hand a small message to the thread that made a window, to be handled there in
// posting order.
//
// A thread that makes a window (AllocateHWnd) has a message queue of TMessageQueue::Capacity
// messages. PostMessage, from any thread, puts a message in it; when the queue is full the
// message is dropped and PostMessage returns false. The owner thread's loop delivers the
// messages to the windows' procedures. What the queue is depends on the system:
//   - on Linux, a fixed ring of our own, filled under a short lock without allocating. Two kinds
//     of loop drive it: a console program or test pumps it itself (ProcessMessages() delivers
//     what waits, WaitMessage(timeout) blocks until something waits; see Pump()); an event loop
//     watches WakeFd(), which is readable exactly while messages wait, and calls
//     ProcessMessages() when it is (the Qt binding in platform/qt/ does this). Whatever takes
//     the last message (a nested loop, a look on another wake-up, a window that goes) leaves it
//     unreadable, so such a loop wakes only for messages;
//   - on Windows, the system's own: a window is a message-only window (HWND_MESSAGE) of a class
//     whose procedure calls the TWndMethod, a Vcl::HWND is its system handle, PostMessage is
//     PostMessageW, and the thread's system message queue is the queue. Any loop of the thread
//     delivers the messages (a plain GetMessageW/DispatchMessageW loop, a modal dialog's, or
//     the pump below, which works on that queue with PeekMessageW, DispatchMessageW and
//     MsgWaitForMultipleObjectsEx). There is no wake descriptor: the system's waits see the
//     queue themselves.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/rtl/Closure.h"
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

// A notification window; on Windows the value is the system's window handle.
class TNotifyWindow;
using HWND = TNotifyWindow*;

// Receives, inside the catch block, an exception that escaped a window procedure whose message a
// loop of the program's own delivered (on Windows, where it may not cross the system's frames);
// the loop then goes on. The pump's own deliveries pass theirs to its caller instead, and on
// Linux every delivery is the pump's.
using TLoopExceptionHandler = void (*)();
// Sets the calling thread's receiver; null (the start) leaves such an exception to end the
// program.
ORVANE_EXPORT void SetLoopExceptionHandler(TLoopExceptionHandler handler);
// The calling thread's receiver, or null.
ORVANE_EXPORT TLoopExceptionHandler LoopExceptionHandler();

// What one thread's queue is on this system (defined by the source that implements the queue).
class TQueueState;

// Makes a hidden window on the calling thread whose procedure is method. Raises
// std::system_error when the system gives no window (on Linux: no wake descriptor).
ORVANE_EXPORT HWND AllocateHWnd(TWndMethod method);
// Destroys the window, on the thread that made it; its waiting messages are dropped.
ORVANE_EXPORT void DeallocateHWnd(HWND window);
// Any thread; the window must exist. False when the queue is full.
ORVANE_EXPORT bool PostMessage(HWND window, unsigned msg, std::uintptr_t wParam, std::intptr_t lParam);
// The default window procedure: on Linux it handles nothing and returns 0; on Windows it is
// DefWindowProcW.
ORVANE_EXPORT std::intptr_t DefWindowProc(HWND window, unsigned msg, std::uintptr_t wParam, std::intptr_t lParam);

class ORVANE_EXPORT TMessageQueue {
public:
    // Messages one thread's queue holds; a post to a full queue is dropped. (The system's
    // queue on Windows holds as many per thread.)
    static constexpr std::size_t Capacity = 10000;

    // The calling thread's queue, made at the first call. It lives while the thread runs or a
    // window made on the thread exists.
    static std::shared_ptr<TMessageQueue> ForCurrentThread();

    // The calling thread's queue, as ForCurrentThread gives it.
    TMessageQueue();
    ~TMessageQueue();
    TMessageQueue(const TMessageQueue&) = delete;
    TMessageQueue& operator=(const TMessageQueue&) = delete;

    // Any thread; the window must be one of this queue's. False, and the message is lost, when
    // the queue is full (on Windows also when the system's queue refuses it).
    bool Post(HWND window, unsigned msg, std::uintptr_t wParam, std::intptr_t lParam);

    // The owner thread's side. A handler may pump the queue again (a nested loop). On Windows
    // these take every message of the thread's system queue, the system's and other windows'
    // included, and dispatch it to its window.
    //
    // Delivers the oldest waiting message; false when none waits. An exception from the window
    // procedure passes to the caller, after the message has left the queue (on Windows it is
    // carried across the system's dispatch; under a loop of the program's own it goes to the
    // thread's LoopExceptionHandler, as no exception may cross the system's frames).
    bool DispatchOne();
    // Delivers the messages that wait when it is called (not those posted meanwhile); returns
    // how many. Exceptions pass as in DispatchOne; the rest stay queued.
    int ProcessMessages();
    // Blocks until a message waits or timeoutMs passes (Rtl::kInfinite: no limit).
    bool WaitMessage(int timeoutMs);
    // WaitMessage, then ProcessMessages: the console program's loop step. Returns how many
    // messages were delivered.
    int Pump(int timeoutMs);

    // Linux: readable (poll, select, a socket notifier) exactly while at least one message
    // waits. Windows: -1, there is no such descriptor (see above).
    int WakeFd() const;
    // The messages posted with PostMessage to this queue's windows and not yet delivered or
    // dropped.
    std::size_t Count() const;

private:
    std::shared_ptr<TQueueState> state_;
};

}  // namespace Vcl

#include "platform/rtl/SystemNamesEnd.h"
