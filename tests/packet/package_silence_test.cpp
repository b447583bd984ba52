// The silence receiver on the timer thread (mode cptFrameTimeout), and the timer thread's life.
#include <gtest/gtest.h>

#include <dirent.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#include "tests/support/PackageFixture.h"

using Rtl::TCommNotifyEvent;
using Rtl::TObject;

using namespace OrvaneComm32;
using TestSupport::Bytes;
using TestSupport::NotifyRecorder;
using Clock = std::chrono::steady_clock;

namespace {

constexpr unsigned long kHour = 3600 * 1000;

// Passes of the timer thread come only when the test wakes it (a change of PackageInterval
// wakes it, and the interval is an hour), and every read of a pass is answered by the test.
class ScriptedSilenceTest : public TestSupport::PackageFixture {
protected:
    void SetUp() override
    {
        Build(cptFrameTimeout);
        package->fSetActive(false);
        engine.StartScript();
        package->fSetPkgInterval(kHour);
        package->fSetActive(true);
    }
    void TearDown() override { engine.StopScript(); }

    // One more pass reads these chunks (none: a silent pass).
    void Pass(const std::vector<Bytes>& chunks)
    {
        engine.Answer(chunks);
        package->fSetPkgInterval(kHour);
        ASSERT_TRUE(engine.WaitAnswered());
    }
};

TEST_F(ScriptedSilenceTest, PackageEndsAtTheFirstSilentPass)
{
    Pass({{1, 2}, {3}});
    Pass({{4}});
    Pass({});
    ASSERT_TRUE(recorder.WaitForPackage(1));
    Pass({{5}});
    Pass({});
    ASSERT_TRUE(recorder.WaitForPackage(2));
    engine.StopScript();
    EXPECT_EQ(ReadAll(), (std::vector<Bytes>{{1, 2, 3, 4}, {5}}));
    EXPECT_EQ(recorder.Take(), (std::vector<NotifyRecorder::Entry>{{NotifyRecorder::Package, 1}, {NotifyRecorder::Package, 1}}));
    EXPECT_EQ(recorder.LastSender(), package.get());
}

TEST_F(ScriptedSilenceTest, BytesBeyondPackageSizeAreDroppedUntilTheSilentPass)
{
    engine.StopScript();
    package->fSetPkgSz(8);  // while a pass may run: the reset waits for it
    engine.StartScript();
    Pass({{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10, 11, 12}});
    Pass({{13}});
    Pass({});
    Pass({{14, 15}});
    Pass({});
    ASSERT_TRUE(recorder.WaitForPackage(2));
    engine.StopScript();
    EXPECT_EQ(ReadAll(), (std::vector<Bytes>{{1, 2, 3, 4, 5, 6, 7, 8}, {14, 15}}));
}

TEST_F(ScriptedSilenceTest, FullQueueDropsTheSixteenthPackage)
{
    for (unsigned char i = 0; i < 16; ++i) {
        Pass({{i}});
        Pass({});
    }
    ASSERT_TRUE(recorder.WaitForPackage(16));  // still announced: the queue is not empty
    engine.StopScript();
    const auto packages = ReadAll();
    ASSERT_EQ(packages.size(), 15u);
    EXPECT_EQ(packages.back(), Bytes{14});
}

TEST_F(ScriptedSilenceTest, ThrowingHandlerDoesNotEndTheTimerThread)
{
    struct Thrower {
        void OnPackage(TObject*, int)
        {
            {
                std::lock_guard<std::mutex> guard(lock);
                ++calls;
                called.notify_all();
            }
            throw std::runtime_error("handler failed");
        }
        bool WaitForCalls(int n)
        {
            std::unique_lock<std::mutex> guard(lock);
            return called.wait_for(guard, std::chrono::seconds(10), [&] { return calls >= n; });
        }
        std::mutex lock;
        std::condition_variable called;
        int calls = 0;
    };
    // Outlives the test, in case the thread were still on its way out of the handler.
    static Thrower thrower;
    package->OnNotify = TCommNotifyEvent::Bind<&Thrower::OnPackage>(&thrower);
    Pass({{1}});
    Pass({});
    ASSERT_TRUE(thrower.WaitForCalls(1));
    Pass({{2}});
    Pass({});
    ASSERT_TRUE(thrower.WaitForCalls(2));
    engine.StopScript();
    EXPECT_EQ(ReadAll(), (std::vector<Bytes>{{1}, {2}}));
}

class SilenceTest : public TestSupport::PackageFixture {
protected:
    void SetUp() override { Build(cptFrameTimeout); }
};

TEST_F(SilenceTest, PackageEndsNoSoonerThanOneIntervalAfterItsLastByte)
{
    const auto fed = Clock::now();  // before the bytes can be read
    engine.Feed({1, 2, 3});
    ASSERT_TRUE(recorder.WaitForPackage(1));
    EXPECT_GE(Clock::now() - fed, std::chrono::milliseconds(package->PackageInterval()));
    EXPECT_EQ(ReadAll(), (std::vector<Bytes>{{1, 2, 3}}));
    // The engine's byte events are not announced in this mode; only the timer announces.
    EXPECT_EQ(recorder.Take(), (std::vector<NotifyRecorder::Entry>{{NotifyRecorder::Package, 1}}));
}

TEST_F(SilenceTest, ZeroIntervalEndsAPackageAtOnceAndThenSleeps)
{
    package->fSetPkgInterval(0);
    for (unsigned char i = 1; i <= 2; ++i) {
        engine.Feed({i, i});
        engine.Notify(EV_RXCHAR);
        ASSERT_TRUE(recorder.WaitForPackage(i));
    }
    EXPECT_EQ(ReadAll(), (std::vector<Bytes>{{1, 1}, {2, 2}}));
    // With nothing gathered the thread waits for the next byte event instead of passing over
    // and over; at most the wake-ups already signalled may still cause a pass each.
    const long reads = engine.ReadCalls();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_LE(engine.ReadCalls() - reads, 4);
}

// A derived layer that hears of its own notifications by overriding CallNotify, as its
// owner's handler would: packages found by the timer thread come through it like the others.
class HearingPackage : public TCommPackage {
public:
    using TCommPackage::TCommPackage;
    ~HearingPackage() override { ShutDown(); }

    void CallNotify(int NotifyType) override
    {
        {
            std::lock_guard<std::mutex> guard(lock_);
            heard_.push_back(NotifyType);
        }
        changed_.notify_all();
        TCommPackage::CallNotify(NotifyType);
    }

    std::vector<int> WaitForHeard(size_t n)
    {
        std::unique_lock<std::mutex> guard(lock_);
        changed_.wait_for(guard, std::chrono::seconds(5), [&] { return heard_.size() >= n; });
        return heard_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<int> heard_;
};

TEST(DerivedPackageTest, OverriddenCallNotifyHearsOfPackagesInEveryMode)
{
    for (const TCommPackageType type : {cptFrameTimeout, cptFrameHeadTail}) {
        TestSupport::StandInEngine engine;
        HearingPackage package(&engine);
        package.fSetPkgType(type);
        package.fSetPkgInterval(10);
        package.fSetActive(true);
        engine.Feed({0xEB, 1, 2, 0xEE});
        engine.Notify(EV_RXCHAR);
        EXPECT_EQ(package.WaitForHeard(1), std::vector<int>{EV_RXCHAR}) << type;
        EXPECT_EQ(TestSupport::ReadPackages(package).size(), 1u) << type;
    }
}

// The timer thread's voluntary context switches: one per wake-up.
class TimerWakeups {
public:
    // Call before the package layer is built; Attach() finds the one thread started since.
    // A first thread is started and joined so that the runtime's own lazily started threads
    // are there before the count.
    TimerWakeups() : before_((std::thread([] {}).join(), Tasks())) {}

    void Attach()
    {
        for (const std::string& tid : Tasks())
            if (!before_.count(tid)) tids_.push_back(tid);
    }
    std::size_t Threads() const { return tids_.size(); }

    long Count() const
    {
        std::ifstream status("/proc/self/task/" + tids_.at(0) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
        return -1;
    }

    long CountOver(std::chrono::milliseconds window) const
    {
        const long start = Count();
        std::this_thread::sleep_for(window);
        return Count() - start;
    }

private:
    static std::set<std::string> Tasks()
    {
        std::set<std::string> tids;
        if (DIR* dir = opendir("/proc/self/task")) {
            while (dirent* e = readdir(dir))
                if (e->d_name[0] != '.') tids.insert(e->d_name);
            closedir(dir);
        }
        return tids;
    }

    std::set<std::string> before_;
    std::vector<std::string> tids_;
};

// A pass of the timer thread reads the engine, so the engine's reads count the passes; the
// thread's voluntary context switches count its sleeps, passes or not. Load on the machine can
// only make either fewer.
TEST(PackageTimerTest, TimerPassesPeriodicallyOnlyWhenActiveInSilenceMode)
{
    TestSupport::StandInEngine engine;
    TimerWakeups wakeups;
    TCommPackage package(&engine);
    wakeups.Attach();
    ASSERT_EQ(wakeups.Threads(), 1u);
    const auto window = std::chrono::milliseconds(300);

    EXPECT_LE(wakeups.CountOver(window), 1) << "inactive";
    package.fSetPkgType(cptFrameHeadTail);
    package.fSetActive(true);
    EXPECT_LE(wakeups.CountOver(window), 2) << "framed mode";
    EXPECT_EQ(engine.ReadCalls(), 0);

    package.fSetPkgInterval(10);
    const Clock::time_point start = Clock::now();
    package.fSetPkgType(cptFrameTimeout);
    const auto passed = [&](long n) { return engine.ReadCalls() >= n; };
    for (const Clock::time_point deadline = start + std::chrono::seconds(10); !passed(10) && Clock::now() < deadline;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(passed(10)) << engine.ReadCalls() << " passes in silence mode at 10 ms";
    // Ten passes, of which the wake-ups of the two settings may each bring one early; a margin
    // of one more for how a timed wait rounds.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(7 * 10)) << "the passes wait out the interval";

    package.fSetActive(false);
    const long reads = engine.ReadCalls();
    // At most the timed wait it was in and the wait without limit that follows.
    EXPECT_LE(wakeups.CountOver(window), 2) << "inactive again";
    EXPECT_EQ(engine.ReadCalls(), reads) << "no pass once inactive";
}

// The timer thread is still inside the owner's handler when the object is destroyed and the
// destructor's wait runs out: afterwards the thread must touch nothing of the object.
TEST(PackageTimerTest, DestructionWhileTheTimerThreadIsInAHandler)
{
    struct Handler {
        void OnPackage(TObject*, int)
        {
            std::unique_lock<std::mutex> guard(lock);
            entered = true;
            changed.notify_all();
            changed.wait(guard, [&] { return released; });
        }
        std::mutex lock;
        std::condition_variable changed;
        bool entered = false;
        bool released = false;
    };
    // Outlives the test: the thread may still be leaving the handler when the test returns.
    static Handler handler;

    TestSupport::StandInEngine engine;
    auto package = std::make_unique<TCommPackage>(&engine);
    package->OnNotify = TCommNotifyEvent::Bind<&Handler::OnPackage>(&handler);
    package->fSetPkgInterval(0);
    package->fSetActive(true);
    engine.Feed({1});
    engine.Notify(EV_RXCHAR);
    {
        std::unique_lock<std::mutex> guard(handler.lock);
        ASSERT_TRUE(handler.changed.wait_for(guard, std::chrono::seconds(10), [&] { return handler.entered; }));
    }
    const auto start = Clock::now();
    package.reset();
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(100));
    {
        std::lock_guard<std::mutex> guard(handler.lock);
        handler.released = true;
        handler.changed.notify_all();
    }
}

}  // namespace
