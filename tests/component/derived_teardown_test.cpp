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

// How long a held step waits for Close's report before it stops waiting and the test fails; far
// beyond Close's own wait, so that it ends only a test whose Close never reports.
constexpr auto kNoReport = std::chrono::seconds(10);

// The work of an override on an engine thread: the first call is held past the end of Close's
// wait for the threads and then reads heap memory of its own, which a teardown that did not wait
// would have freed under it; later calls return at once.
//
// The engine reports through its modem-line notification that Close has given up, and that
// report releases the step, so the step has outlasted Close's wait whatever the machine's load.
// Released, the step still waits a little for the destructor to say that ShutDown has returned
// (200 ms at most): a ShutDown that waits for the thread never says so in time, one that does not
// wait finds the step unfinished.
class SlowStep {
public:
    void Run()
    {
        std::unique_lock<std::mutex> guard(lock_);
        if (entered_) return;
        entered_ = true;
        changed_.notify_all();
        changed_.wait_for(guard, kNoReport, [&] { return closeReported_; });
        changed_.wait_for(guard, std::chrono::milliseconds(200), [&] { return shutDownReturned_; });
        result_ = label_ + "!";
        done_.store(true);
    }
    void WaitUntilEntered()
    {
        std::unique_lock<std::mutex> guard(lock_);
        changed_.wait(guard, [&] { return entered_; });
    }
    // Every notification of the engine passes here first.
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
    // Whether Close's report released the step (rather than kNoReport running out).
    bool ReleasedByClose()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return closeReported_;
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

// What a destructor found once ShutDown had returned.
struct Teardown {
    bool stepDone = false;         // the held step had finished
    bool releasedByClose = false;  // Close's report had released it
};

// An engine whose CommNotify override runs the slow step; it shuts down first in its destructor
// and tells what it found.
class SlowEngine : public OrvaneComm32::TComm32 {
public:
    explicit SlowEngine(Teardown& teardown) : teardown_(teardown) {}
    ~SlowEngine() override
    {
        ShutDown();
        teardown_.releasedByClose = step.ReleasedByClose();
        teardown_.stepDone = step.ShutDownReturned();
    }
    void CommNotify(int NotifyType) override
    {
        step.Notified(NotifyType);
        if (NotifyType & OrvaneComm32::EV_RXCHAR) step.Run();
        TComm32::CommNotify(NotifyType);
    }

    SlowStep step;

private:
    Teardown& teardown_;
};

// The same for a component, in its package override. The component passes nothing on once it
// shuts down, so the step hears its engine's notifications through an EngineWatch.
class SlowDevice : public OrvaneComm32::TOvCommDevice {
public:
    SlowDevice(TComponent* owner, Teardown& teardown) : TOvCommDevice(owner), teardown_(teardown) {}
    ~SlowDevice() override
    {
        ShutDown();
        teardown_.releasedByClose = step.ReleasedByClose();
        teardown_.stepDone = step.ShutDownReturned();
    }

    SlowStep step;

protected:
    void EvPackageNotify(TObject*, int) override { step.Run(); }

private:
    Teardown& teardown_;
};

// Put between an engine and the package layer that took its notifications over: tells the step
// of each notification, then passes it on unchanged.
struct EngineWatch {
    Rtl::TCommNotifyEvent next;
    SlowStep* step;
    void Notify(TObject* Sender, int NotifyType)
    {
        step->Notified(NotifyType);
        if (next) next(Sender, NotifyType);
    }
};

}  // namespace

TEST(DerivedTeardownTest, AnEngineIsNotTakenApartUnderAnOverrideThatOutlastsClose)
{
    TestSupport::PtyPair pty;
    Teardown teardown;
    auto engine = std::make_unique<SlowEngine>(teardown);
    engine->fSetPortName(Rtl::FromUtf8(pty.SlavePath()));
    engine->Open();
    pty.Send("x");
    engine->step.WaitUntilEntered();
    engine.reset();
    EXPECT_TRUE(teardown.releasedByClose) << "Close never reported that it gave up";
    EXPECT_TRUE(teardown.stepDone) << "taken apart while the override still ran";
}

TEST(DerivedTeardownTest, AComponentIsNotTakenApartUnderAnOverrideThatOutlastsClose)
{
    TestSupport::PtyPair pty;
    TestSupport::DeviceOwner owner;
    Teardown teardown;
    auto* device = new SlowDevice(&owner, teardown);  // owned by owner
    EngineWatch watch{device->Engine()->OnCommNotify, &device->step};
    device->Engine()->OnCommNotify = Rtl::TCommNotifyEvent::Bind<&EngineWatch::Notify>(&watch);
    device->fSetPortName(Rtl::FromUtf8(pty.SlavePath()));
    device->fSetSyncEvents(false);
    device->fSetPkgType(OrvaneComm32::cptFrameHeadTail);
    device->fSetUsePackage(true);
    device->fSetActive(true);
    pty.Send("\xEBslow\xEE");
    device->step.WaitUntilEntered();
    delete device;
    EXPECT_TRUE(teardown.releasedByClose) << "Close never reported that it gave up";
    EXPECT_TRUE(teardown.stepDone) << "taken apart while the override still ran";
}
