#pragma once
// An owner handler that holds the engine's read thread inside its first notification until the
// test releases it: a thread stuck where Close cannot end it.
#include <atomic>
#include <chrono>
#include <future>

#include "comm/TOrvaneComm32.h"

namespace TestSupport {

using Rtl::TObject;

struct BlockingHandler {
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> first{true};
    // When set, the modem-line notification that Close raises after its wait for the threads
    // ran out releases the held thread: it is sure to have outlasted that wait. Released so, the
    // thread still waits for TornDown() (200 ms at most) before it returns into the engine, so that a
    // teardown that did not wait for it ends first.
    std::atomic<bool> releaseAtClose{false};

    void Notify(TObject*, int NotifyType)
    {
        if (!first.exchange(false)) {
            const bool modemLines = (NotifyType & OrvaneComm32::EV_MODEM_LINES) == OrvaneComm32::EV_MODEM_LINES;
            if (modemLines && releaseAtClose.exchange(false)) {
                releasedAtClose = true;
                release.set_value();
            }
            return;
        }
        entered.set_value();
        released.wait();
        if (releasedAtClose) tornDown.wait_for(std::chrono::milliseconds(200));
        left = true;
    }

    // Called once the engine has been destroyed: whether the held thread had left by then.
    bool TornDown()
    {
        tearingDown.set_value();
        return left;
    }

private:
    std::atomic<bool> releasedAtClose{false};
    std::atomic<bool> left{false};
    std::promise<void> tearingDown;
    std::shared_future<void> tornDown = tearingDown.get_future().share();
};

}  // namespace TestSupport
