#pragma once
// An owner handler that holds the engine's read thread inside its first notification until the
// test releases it: a thread stuck where Close cannot end it.
#include <atomic>
#include <future>

namespace Rtl {
class TObject;
}

namespace TestSupport {

using Rtl::TObject;

struct BlockingHandler {
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> first{true};

    void Notify(TObject*, int)
    {
        if (!first.exchange(false)) return;
        entered.set_value();
        released.wait();
    }
};

}  // namespace TestSupport
