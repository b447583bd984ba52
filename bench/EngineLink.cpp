// The engine: TComm32::Write and Read, woken by its own notifications.
#include <cstdio>

#include "comm/TOrvaneComm32.h"
#include "platform/rtl/Event.h"
#include "bench/Links.h"

using Rtl::TCommNotifyEvent;
using Rtl::TObject;

namespace Bench {

namespace {

using OrvaneComm32::TComm32;

// The receive queue is made large enough for the reader to keep up with a pseudo-terminal.
constexpr long kReceiveQueue = 1 << 20;

// Write and Read call the engine on the caller's thread and sleep on events that Notify sets on
// the read thread; once Listen has given an Arrival, Notify drains the received bytes itself.
class EngineLink final : public Link {
public:
    explicit EngineLink(const std::string& path)
    {
        comm_.fSetPortName(Rtl::FromUtf8(path));
        comm_.fSetInBufSize(kReceiveQueue);
        // Port name, receive queue size and handler are all set before Open.
        comm_.OnCommNotify = TCommNotifyEvent::Bind<&EngineLink::Notify>(this);
        comm_.Open();
    }

    void Write(const char* p, std::size_t n) override
    {
        while (n > 0) {
            // Reset before the Write, so an empty-queue event from an earlier Write does not end
            // the wait early, while one raised during this Write still does.
            sendQueueEmpty_.Reset();
            // Write takes what the queue holds and returns that count; the rest waits until the
            // queue has drained.
            const long k = comm_.Write(p, static_cast<long>(n));
            p += k;
            n -= static_cast<std::size_t>(k);
            if (n > 0) sendQueueEmpty_.Wait();
        }
    }

    std::size_t Read(char* p, std::size_t max, int timeoutMs) override
    {
        for (;;) {
            // Reset before reading, so bytes arriving after an empty Read still set the event and
            // end the wait.
            received_.Reset();
            const long k = comm_.Read(p, static_cast<long>(max));
            if (k > 0) return static_cast<std::size_t>(k);
            // A timeout with nothing read gives 0.
            if (!received_.Wait(timeoutMs)) return 0;
        }
    }

    // The release pairs with the acquire in Notify, so the read thread sees the complete Arrival.
    void Listen(Arrival& arrival) override { arrival_.store(&arrival, std::memory_order_release); }

private:
    // On the read thread.
    void Notify(TObject*, int events)
    {
        if (events & OrvaneComm32::EV_TXEMPTY) sendQueueEmpty_.Set();
        if (!(events & OrvaneComm32::EV_RXCHAR)) return;
        if (Arrival* arrival = arrival_.load(std::memory_order_acquire)) {
            // Empties the engine's queue into scratch_ before stamping, so the next byte raises a
            // fresh notification; in this mode received_ is never set.
            while (comm_.Read(scratch_, sizeof scratch_) > 0) {
            }
            arrival->Stamp();
        } else {
            received_.Set();
        }
    }

    Rtl::TEvent received_{true, false};
    Rtl::TEvent sendQueueEmpty_{true, false};
    std::atomic<Arrival*> arrival_{nullptr};
    char scratch_[4096];
    TComm32 comm_;  // last: closed first, while the events it signals still exist
};

}  // namespace

std::unique_ptr<Link> OpenEngineLink(const std::string& path)
{
    try {
        return std::make_unique<EngineLink>(path);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "TComm32: %s\n", e.what());
        return nullptr;
    }
}

}  // namespace Bench
