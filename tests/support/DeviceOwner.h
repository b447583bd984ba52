#pragma once
// An owner for comm device components in tests: its four handlers record every event with its
// Sender, value and thread; its method table names them, so saved settings can bind them; and it
// pumps the calling thread's notification messages while it waits for an event.
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "comm/OvCommDevice.h"
#include "platform/vcl/PropInfo.h"

namespace TestSupport {

using Rtl::TObject;
using Vcl::TComponent;

class DeviceOwner : public TComponent {
public:
    enum class Kind { Package, CommNotify, AfterOpen, BeforeClose };
    struct Event {
        Kind What;
        TObject* Sender;
        int NotifyType;
        std::thread::id Thread;
    };

    DeviceOwner();

    // Binds all four events of device to this owner's handlers.
    void Bind(OrvaneComm32::TOvCustomCommDevice& device);

    void DevicePackage(TObject* Sender, int NotifyType) { Add(Kind::Package, Sender, NotifyType); }
    void DeviceCommNotify(TObject* Sender, int NotifyType) { Add(Kind::CommNotify, Sender, NotifyType); }
    void DeviceAfterOpen(TObject* Sender);
    void DeviceBeforeClose(TObject* Sender) { Add(Kind::BeforeClose, Sender, 0); }

    const Vcl::TMethodTable* MethodTable() const override { return &methods_; }

    std::vector<Event> Events() const;
    void Clear();
    // "P1 C0x38 A B": the events in order, P and C with their values.
    std::string Summary() const;
    // Pumps the calling thread's message queue until pred holds; false after timeoutMs.
    bool PumpUntil(const std::function<bool()>& pred, int timeoutMs = 10000);
    // Pumps until an event of that kind has come whose value has all of bits.
    bool PumpUntilEvent(Kind what, int bits = 0, int timeoutMs = 10000);

    // Runs inside the AfterOpen handler.
    std::function<void()> OnAfterOpen;

private:
    void Add(Kind what, TObject* Sender, int NotifyType);

    Vcl::TMethodTable methods_;
    mutable std::mutex lock_;
    std::vector<Event> events_;
};

}  // namespace TestSupport
