/*
 * Acts as a component owner that records each event from a device with its kind, sender, notify
 * value and calling thread. Bind sets the device's four events straight to this owner. The
 * constructor also registers the same handlers under their names in methods_. Summary turns the
 * record into a short string such as "A C0x38". PumpUntil runs the current thread's message queue
 * until a condition holds.
 */
#include "tests/support/DeviceOwner.h"

#include <chrono>
#include <cstdio>

using Rtl::TCommNotifyEvent;
using Rtl::TNotifyEvent;
using Rtl::TObject;
using Vcl::TComponent;

namespace TestSupport {

DeviceOwner::DeviceOwner() : TComponent(nullptr)
{
    // The four handlers that Bind sets, each registered under its own method name.
    methods_.Add("DevicePackage", TCommNotifyEvent::Bind<&DeviceOwner::DevicePackage>(this))
        .Add("DeviceCommNotify", TCommNotifyEvent::Bind<&DeviceOwner::DeviceCommNotify>(this))
        .Add("DeviceAfterOpen", TNotifyEvent::Bind<&DeviceOwner::DeviceAfterOpen>(this))
        .Add("DeviceBeforeClose", TNotifyEvent::Bind<&DeviceOwner::DeviceBeforeClose>(this));
}

void DeviceOwner::Bind(OrvaneComm32::TOvCustomCommDevice& device)
{
    // Bound to this owner, so the device must not raise an event after the owner is gone.
    device.OnPackage = TCommNotifyEvent::Bind<&DeviceOwner::DevicePackage>(this);
    device.OnCommNotify = TCommNotifyEvent::Bind<&DeviceOwner::DeviceCommNotify>(this);
    device.AfterOpen = TNotifyEvent::Bind<&DeviceOwner::DeviceAfterOpen>(this);
    device.BeforeClose = TNotifyEvent::Bind<&DeviceOwner::DeviceBeforeClose>(this);
}

void DeviceOwner::DeviceAfterOpen(TObject* Sender)
{
    Add(Kind::AfterOpen, Sender, 0);
    // The event is recorded before the hook runs, so OnAfterOpen already sees it in Events.
    if (OnAfterOpen) OnAfterOpen();
}

void DeviceOwner::Add(Kind what, TObject* Sender, int NotifyType)
{
    std::lock_guard guard(lock_);
    // The thread id lets tests check which thread delivered each event.
    events_.push_back({what, Sender, NotifyType, std::this_thread::get_id()});
}

std::vector<DeviceOwner::Event> DeviceOwner::Events() const
{
    std::lock_guard guard(lock_);
    return events_;
}

void DeviceOwner::Clear()
{
    std::lock_guard guard(lock_);
    events_.clear();
}

std::string DeviceOwner::Summary() const
{
    std::string s;
    // Events returns a copy taken under the lock, so the formatting below holds no lock.
    for (const Event& e : Events()) {
        char text[16];
        switch (e.What) {
        // For example, a package with notify value 1 becomes "P0x1". The 16 bytes fit a letter,
        // "0x", eight hex digits and the terminator.
        case Kind::Package: std::snprintf(text, sizeof text, "P0x%x", e.NotifyType); break;
        case Kind::CommNotify: std::snprintf(text, sizeof text, "C0x%x", e.NotifyType); break;
        case Kind::AfterOpen: std::snprintf(text, sizeof text, "A"); break;
        case Kind::BeforeClose: std::snprintf(text, sizeof text, "B"); break;
        }
        // Entries are joined by single spaces, with none before the first.
        s += (s.empty() ? "" : " ") + std::string(text);
    }
    return s;
}

bool DeviceOwner::PumpUntil(const std::function<bool()>& pred, int timeoutMs)
{
    // Only this thread's queue is pumped, so events posted to another thread's queue are not
    // delivered here.
    const auto queue = Vcl::TMessageQueue::ForCurrentThread();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // pred is checked before the deadline, so a timeout of 0 still tests it once.
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // Events that come on other threads (SyncEvents clear) are looked for every 10 ms.
        queue->Pump(10);
    }
    return true;
}

bool DeviceOwner::PumpUntilEvent(Kind what, int bits, int timeoutMs)
{
    return PumpUntil(
        [&] {
            for (const Event& e : Events()) {
                // With bits 0, any event of that kind matches.
                if (e.What == what && (e.NotifyType & bits) == bits) return true;
            }
            return false;
        },
        timeoutMs);
}

}  // namespace TestSupport
