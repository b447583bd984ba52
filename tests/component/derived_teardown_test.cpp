// Derived engines and components taken apart while one of their overrides runs on an engine
// thread past the end of Close's wait for the threads: shutting down first in the derived
// destructor keeps the derived part alive until the override has returned.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "comm/OvCommDevice.h"
#include "comm/TOrvaneComm32.h"
#include "tests/support/DeviceOwner.h"
#include "tests/support/PtyPair.h"

using Rtl::TObject;
using Vcl::TComponent;

namespace {

// The work of an override on an engine thread: the first call is held past the end of Close's
// wait for the threads and then reads heap memory of its own, which a teardown that did not wait
// would have freed under it; later calls return at once.
//
// An engine reports through its modem-line notification that Close has given up, which releases
// the step. A component passes nothing on once it shuts down, so there the step holds for longer
// than Close's 500 ms instead. Released, the step still waits a little for the destructor to say
// that ShutDown has returned (200 ms at most): a ShutDown that waits for the thread never says so in time, one
// that does not wait finds the step unfinished.
class SlowStep {
public:
    void Run()
    {
        std::unique_lock<std::mutex> guard(lock_);
        if (entered_) return;
        entered_ = true;
        changed_.notify_all();
        changed_.wait_for(guard, std::chrono::milliseconds(800), [&] { return closeReported_; });
        changed_.wait_for(guard, std::chrono::milliseconds(200), [&] { return shutDownReturned_; });
        result_ = label_ + "!";
        done_.store(true);
    }
    void WaitUntilEntered()
    {
        std::unique_lock<std::mutex> guard(lock_);
        changed_.wait(guard, [&] { return entered_; });
    }
    // Every notification of the override passes here first.
    void Notified(int NotifyType)
    {
        const int lines = OrvaneComm32::EV_MODEM_LINES;
        if ((NotifyType & lines) != lines) return;
        std::lock_guard<std::mutex> guard(lock_);
        if (!entered_) return;  // the open's
        closeReported_ = true;
        changed_.notify_all();
    }
    // Called by the destructor once ShutDown has returned: whether the step had finished.
    bool ShutDownReturned()
    {
        std::lock_guard<std::mutex> guard(lock_);
        shutDownReturned_ = true;
        changed_.notify_all();
        return done_.load();
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool entered_ = false;
    bool closeReported_ = false;
    bool shutDownReturned_ = false;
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
        stepDoneAtTeardown_ = step.ShutDownReturned();
    }
    void CommNotify(int NotifyType) override
    {
        step.Notified(NotifyType);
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
        stepDoneAtTeardown_ = step.ShutDownReturned();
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
