#pragma once
// Ctrl-C and SIGTERM for kestrion-cli's console loop: the signal sets an event, and while a run
// waits in its thread's message loop a watcher posts to that loop, so that a wait of any length
// ends at once.
#include <thread>

#include "platform/rtl/Event.h"
#include "platform/vcl/MessageQueue.h"

namespace Kestrion {

// Installs the handlers of SIGINT and SIGTERM, which set the returned event (on Linux a write
// to an eventfd, which a signal handler may do; Windows runs the handler on a thread of its
// own). The event lives as long as the program. Call once, before the run.
Rtl::TEvent& CatchStopSignals();

// While it lives, a thread of its own waits for stop and, once it is set, posts a message to a
// window of the thread that made this object, so that a wait in that thread's message loop
// (TMessageQueue::Pump) returns and the loop can look at stop.
class TStopWake {
public:
    explicit TStopWake(Rtl::TEvent& stop);
    // Ends the watcher and destroys the window; on the thread that made it.
    ~TStopWake();
    TStopWake(const TStopWake&) = delete;
    TStopWake& operator=(const TStopWake&) = delete;

private:
    void Ignore(Vcl::TMessage& message);
    void Watch();

    Rtl::TEvent& stop_;
    Rtl::TEvent done_{true, false};
    Vcl::HWND window_;
    std::thread watcher_;
};

}  // namespace Kestrion
