// Derived engines and components taken apart while one of their overrides runs on an engine
// thread for longer than Close waits for the threads: shutting down first in the derived
// destructor keeps the derived part alive until the override has returned.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "comm/OvCommDevice.h"
#include "comm/TOrvaneComm32.h"
#include "tests/support/DeviceOwner.h"
#include "tests/support/PtyPair.h"

using Rtl::TObject;
using Vcl::TComponent;

namespace {

// The work of an override on an engine thread: the first call takes longer than Close's 500 ms
// and then reads heap memory of its own, which a teardown that did not wait would have freed
// under it; later calls return at once.
class SlowStep {
public:
    void Run()
    {
        if (entered_.exchange(true)) return;
        entered_.notify_all();
        // A slow step, not a wait for anything: it outlasts Close's wait on purpose.
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        result_ = label_ + "!";
        done_.store(true);
    }
    void WaitUntilEntered() const { entered_.wait(false); }
    bool Done() const { return done_.load(); }

private:
    std::atomic<bool> entered_{false};
    std::atomic<bool> done_{false};
    std::string label_ = std::string(64, 's');
    std::string result_;
};

// An engine whose CommNotify override runs the slow step; it shuts down first in its destructor
// and tells whether the step had returned by then.
class SlowEngine : public OrvaneComm32::TComm32 {
public:
    explicit SlowEngine(bool& stepDoneAtTeardown) : stepDoneAtTeardown_(stepDoneAtTeardown) {}
    ~SlowEngine() override
    {
        ShutDown();
        stepDoneAtTeardown_ = step.Done();
    }
    void CommNotify(int NotifyType) override
    {
        if (NotifyType & OrvaneComm32::EV_RXCHAR) step.Run();
        TComm32::CommNotify(NotifyType);
    }

    SlowStep step;

private:
    bool& stepDoneAtTeardown_;
};

// The same for a component, in its package override.
class SlowDevice : public OrvaneComm32::TOvCommDevice {
public:
    SlowDevice(TComponent* owner, bool& stepDoneAtTeardown) : TOvCommDevice(owner), stepDoneAtTeardown_(stepDoneAtTeardown) {}
    ~SlowDevice() override
    {
        ShutDown();
        stepDoneAtTeardown_ = step.Done();
    }

    SlowStep step;

protected:
    void EvPackageNotify(TObject*, int) override { step.Run(); }

private:
    bool& stepDoneAtTeardown_;
};

}  // namespace

TEST(DerivedTeardownTest, AnEngineIsNotTakenApartUnderAnOverrideThatOutlastsClose)
{
    TestSupport::PtyPair pty;
    bool stepDoneAtTeardown = false;
    auto engine = std::make_unique<SlowEngine>(stepDoneAtTeardown);
    engine->fSetPortName(Rtl::FromUtf8(pty.SlavePath()));
    engine->Open();
    pty.Send("x");
    engine->step.WaitUntilEntered();
    engine.reset();
    EXPECT_TRUE(stepDoneAtTeardown);
}

TEST(DerivedTeardownTest, AComponentIsNotTakenApartUnderAnOverrideThatOutlastsClose)
{
    TestSupport::PtyPair pty;
    TestSupport::DeviceOwner owner;
    bool stepDoneAtTeardown = false;
    auto* device = new SlowDevice(&owner, stepDoneAtTeardown);  // owned by owner
    device->fSetPortName(Rtl::FromUtf8(pty.SlavePath()));
    device->fSetSyncEvents(false);
    device->fSetPkgType(OrvaneComm32::cptFrameHeadTail);
    device->fSetUsePackage(true);
    device->fSetActive(true);
    pty.Send("\xEBslow\xEE");
    device->step.WaitUntilEntered();
    delete device;
    EXPECT_TRUE(stepDoneAtTeardown);
}
