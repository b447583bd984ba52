// Faults from outside, on the comm device component over pseudo-terminal pairs and the scripted
// line: the far end going away in the middle of a transfer or while the port opens, a device
// back under the same name, refused settings, queues resized under traffic, Close while a thread
// is stuck, owner handlers that throw on every thread. Each case ends in the state the component
// promises, with nothing left behind, and the port opens again and carries packages.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <latch>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "comm/OvCommDevice.h"
#include "tests/support/ScriptedDevice.h"
#include "tests/support/BlockingHandler.h"
#include "tests/support/CallbackLog.h"
#include "tests/support/DeviceOwner.h"
#include "tests/support/NamedLine.h"
#include "tests/support/ProcessCounts.h"
#include "tests/support/PtyPair.h"
#include "tests/support/RefusedOpenSteps.h"
#include "tests/support/TempDir.h"

using Rtl::TCommNotifyEvent;
using Rtl::TNotifyEvent;
using Rtl::TObject;

namespace {

using namespace OrvaneComm32;
using Kind = TestSupport::DeviceOwner::Kind;
using TestSupport::ErrorCodeOf;
using TestSupport::NamedLine;
using TestSupport::ProcessCounts;

std::string Framed(const std::string& payload)
{
    return "\xEB" + payload + "\xEE";
}

// A component on COM9 (or on a scripted line), exchanging framed packages; the owner's thread
// is the test's.
class FaultTest : public ::testing::Test {
protected:
    FaultTest()
    {
        // A sanitizer's runtime starts a thread of its own with the first thread of the
        // process: let that happen before anything is counted.
        std::thread([] {}).join();
        device = new TOvCommDevice(&owner);
        owner.Bind(*device);
        device->fSetPkgType(cptFrameHeadTail);
        device->fSetUsePackage(true);
    }

    // One package each way between the component and the far end of the pseudo-terminal.
    void ExchangeOverPty(TestSupport::PtyPair& far, const std::string& tag)
    {
        ASSERT_TRUE(device->fGetActive());
        far.Send(Framed("to device " + tag));
        ExpectPackage("to device " + tag);
        const std::string out = "to line " + tag;
        ASSERT_EQ(device->WritePackage(out.data(), out.size()), out.size());
        EXPECT_EQ(far.Receive(out.size() + 2), Framed(out));
    }

    void ExpectPackage(const std::string& payload)
    {
        ASSERT_TRUE(owner.PumpUntil([&] { return device->ReadPackage(nullptr, 0) == payload.size(); })) << payload;
        std::string got(payload.size(), '\0');
        EXPECT_EQ(device->ReadPackage(got.data(), got.size()), payload.size());
        EXPECT_EQ(got, payload);
    }

    // One package each way, after earlier traffic whose rest may still be on its way: packages
    // and bytes before the expected ones are passed over. While that rest fills the package
    // queue, a package that comes in is dropped, so the far end sends its package again until it
    // is read.
    void ExchangeAfterTraffic(TestSupport::PtyPair& far, const std::string& tag)
    {
        ASSERT_TRUE(device->fGetActive());
        const std::string in = "to device " + tag;
        bool arrived = false;
        for (int attempt = 0; attempt < 10 && !arrived; ++attempt) {
            far.Send(Framed(in));
            arrived = owner.PumpUntil(
                [&] {
                    std::string got(device->fGetPkgSz(), '\0');
                    while (const unsigned long n = device->ReadPackage(got.data(), got.size())) {
                        if (got.substr(0, n) == in) return true;
                    }
                    return false;
                },
                1000);
        }
        ASSERT_TRUE(arrived) << in;
        const std::string out = "to line " + tag;
        ASSERT_EQ(device->WritePackage(out.data(), out.size()), out.size());
        std::string line;
        while (line.find(Framed(out)) == std::string::npos) {
            const std::string more = far.Receive(1, 5000);
            ASSERT_FALSE(more.empty()) << out;
            line += more;
        }
    }

    TestSupport::DeviceOwner owner;
    TOvCommDevice* device;  // owned by owner
};

// ---------------------------------------------------------------------------------------------
// The far end goes away, and comes back

TEST_F(FaultTest, FarEndGoneInTheMiddleOfATransferThenBackUnderTheSameName)
{
    NamedLine line;
    const ProcessCounts before = ProcessCounts::Now();
    device->fSetPort(9);
    device->fSetActive(true);
    ExchangeOverPty(line.Far(), "before");

    // Packages on their way out, bytes on their way in, and then the line is gone.
    const std::string payload(3000, 'p');
    for (int i = 0; i < 10; ++i) device->WritePackage(payload.data(), payload.size());
    line.Far().Send(Framed(payload) + Framed(payload) + "\xEB" "cut off");
    line.Far().CloseMaster();

    // The port stays open until it is closed; closing raises nothing and runs as always.
    EXPECT_TRUE(device->fGetActive());
    owner.Clear();
    device->fSetActive(false);
    EXPECT_FALSE(device->fGetActive());
    EXPECT_EQ(device->ReadPackage(nullptr, 0), 0u);
    ASSERT_TRUE(owner.PumpUntilEvent(Kind::CommNotify, EV_MODEM_LINES));
    EXPECT_EQ(owner.Events().front().What, Kind::BeforeClose);
    // The threads and the device are gone (the far end's descriptor too).
    EXPECT_TRUE(owner.PumpUntil([&] { return ProcessCounts::Now() == ProcessCounts{before.Fds - 1, before.Threads}; }))
        << ProcessCounts::Now().Fds << " descriptors, " << ProcessCounts::Now().Threads << " threads";

    // Back under the same name. What the engine's send queue still held when the line went goes
    // out first (a close keeps the queue); a head starts the next package afresh.
    line.Plug();
    device->fSetActive(true);
    ExchangeAfterTraffic(line.Far(), "after");
    device->fSetActive(false);
}

TEST_F(FaultTest, FarEndGoneBeforeTheOpenGivesCode4AndStartsNothing)
{
    NamedLine line;
    device->fSetPort(9);
    line.Far().CloseMaster();  // its device node goes with it
    owner.Clear();
    EXPECT_EQ(ErrorCodeOf([&] { device->fSetActive(true); }), ecOpenPort);
    EXPECT_FALSE(device->fGetActive());
    EXPECT_EQ(device->WritePackage("x", 1), 0u);  // the package layer did not start
    Vcl::TMessageQueue::ForCurrentThread()->ProcessMessages();
    EXPECT_EQ(owner.Summary(), "");

    line.Plug();
    device->fSetActive(true);
    ExchangeOverPty(line.Far(), "plugged");
}

// The far end closes while the port opens, many times over, at moments spread (most of them
// early) from the start of the open to well past its end: whichever step it hits, the open either succeeds or raises with
// the port closed, a close after it raises nothing, and nothing is left behind. The spread makes
// both happen: the earliest closings come before the device is opened, the latest after the open.
TEST(FarEndRaceTest, FarEndClosingWhileThePortOpens)
{
    using Clock = std::chrono::steady_clock;
    constexpr int kRounds = 40;
    constexpr int kSpreads = 3;
    std::thread([] {}).join();
    NamedLine line;
    TComm32 comm;
    comm.fSetPort(9);
    const ProcessCounts before = ProcessCounts::Now();
    Clock::duration openTakes{};  // the longest of three opens
    for (int i = 0; i < 3; ++i) {
        const Clock::time_point openStarts = Clock::now();
        comm.Open();
        openTakes = std::max(openTakes, Clock::now() - openStarts);
        comm.Close();
    }
    int opened = 0, refused = 0;
    // A loaded machine may shift every closing to one side of the open in one spread: at most
    // three spreads, until both have happened.
    for (int round = 0; round < kRounds * kSpreads && (round < kRounds || opened == 0 || refused == 0); ++round) {
        line.Plug();
        std::latch start(2);
        const int step = round % kRounds;
        const Clock::duration closeAfter = 3 * openTakes * step * step / (kRounds * kRounds);
        std::thread closer([&] {
            start.arrive_and_wait();
            std::this_thread::sleep_for(closeAfter);
            line.Far().CloseMaster();
        });
        start.arrive_and_wait();
        try {
            comm.Open();
            ++opened;
            EXPECT_TRUE(comm.Active());
        } catch (const EComm32Error& e) {
            ++refused;
            EXPECT_FALSE(comm.Active());
            EXPECT_TRUE(e.ErrorCode == ecOpenPort || e.ErrorCode == ecSetCommState) << e.what();
        }
        closer.join();
        EXPECT_EQ(ErrorCodeOf([&] { comm.Close(); }), 0);
        EXPECT_FALSE(comm.Active());
    }
    EXPECT_GT(opened, 0) << "no open came before the far end closed; an open takes "
                         << std::chrono::duration<double, std::micro>(openTakes).count() << " us";
    EXPECT_GT(refused, 0) << "every open came before the far end closed";
    line.Plug();
    comm.Open();
    line.Far().Send("alive");
    char got[5] = {};
    TestSupport::CallbackLog log;
    EXPECT_TRUE(log.WaitUntil([&] { return comm.InQueue()->Count() == 5; }));
    EXPECT_EQ(comm.Read(got, 5), 5);
    comm.Close();
    line.Far().CloseMaster();
    // Each round's pair is gone; what is left is what there was before the first.
    EXPECT_TRUE(log.WaitUntil([&] { return ProcessCounts::Now() == ProcessCounts{before.Fds - 1, before.Threads}; }))
        << ProcessCounts::Now().Fds << " descriptors, " << ProcessCounts::Now().Threads << " threads";
}

// ---------------------------------------------------------------------------------------------
// A device that refuses settings

class RefusedSettingsTest : public FaultTest, public ::testing::WithParamInterface<TestSupport::RefusedOpenStep> {};

TEST_P(RefusedSettingsTest, OpenRaisesStartsNothingAndSucceedsOnceAccepted)
{
    Serial::TScriptedLine line("/scripted/refusing");
    device->fSetPortName(u"/scripted/refusing");
    line.Fail(GetParam().Step);
    owner.Clear();
    EXPECT_EQ(ErrorCodeOf([&] { device->fSetActive(true); }), GetParam().Code);
    EXPECT_FALSE(device->fGetActive());
    EXPECT_FALSE(line.IsOpen());                   // released
    EXPECT_EQ(device->WritePackage("x", 1), 0u);  // the package layer did not start
    Vcl::TMessageQueue::ForCurrentThread()->ProcessMessages();
    EXPECT_EQ(owner.Summary(), "");  // no AfterOpen, no notification

    line.Fail(GetParam().Step, false);
    device->fSetActive(true);
    ASSERT_TRUE(device->fGetActive());
    line.Receive(Framed("accepted"));
    ExpectPackage("accepted");
    ASSERT_EQ(device->WritePackage("out", 3), 3u);
    EXPECT_EQ(line.Transmitted(5), Framed("out"));
    device->fSetActive(false);
}

INSTANTIATE_TEST_SUITE_P(Steps, RefusedSettingsTest, ::testing::ValuesIn(TestSupport::kRefusedOpenSteps));

// ---------------------------------------------------------------------------------------------
// Queues resized while the port is open and bytes flow both ways

// The far end floods the line with frames and drains what comes back, until stopped.
class Flood {
public:
    explicit Flood(int master) : master_(master)
    {
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
        thread_ = std::thread([this] { Run(); });
    }
    ~Flood() { Stop(); }
    void Stop()
    {
        running_ = false;
        if (thread_.joinable()) thread_.join();
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) & ~O_NONBLOCK);
    }

private:
    void Run()
    {
        const std::string frames = Framed("flood 1") + Framed(std::string(200, 'f')) + Framed("flood 3");
        char sink[4096];
        std::size_t at = 0;
        while (running_) {
            pollfd p{master_, POLLIN | POLLOUT, 0};
            if (poll(&p, 1, 10) <= 0) continue;
            if (p.revents & POLLIN) {
                while (read(master_, sink, sizeof sink) > 0) {
                }
            }
            if (p.revents & POLLOUT) {
                const ssize_t n = write(master_, frames.data() + at, frames.size() - at);
                if (n > 0) at = (at + static_cast<std::size_t>(n)) % frames.size();
            }
        }
    }

    const int master_;
    std::atomic<bool> running_{true};
    std::thread thread_;
};

TEST_F(FaultTest, QueuesResizedUnderTrafficKeepTheirPromises)
{
    NamedLine line;
    device->fSetPort(9);
    device->fSetActive(true);
    {
        Flood flood(line.Far().MasterFd());
        const std::string payload(100, 'w');
        for (int round = 0; round < 30; ++round) {
            // The package layer's queues: the port stays open; the layer starts afresh.
            device->fSetQSize(round % 2 ? 4 : 16);
            device->fSetPkgSz(round % 3 ? 64 : 4096);
            EXPECT_TRUE(device->fGetActive());
            device->WritePackage(payload.data(), payload.size());
            // The engine's queues: replacing a buffer that the threads use closes the port first,
            // and the package layer stays as it was; Active opens it again.
            if (round % 5 == 0) {
                device->fSetInBufSize(round % 2 ? 4096 : 16384);
                device->fSetOutBufSize(round % 2 ? 16384 : 4096);
                EXPECT_FALSE(device->fGetActive());
                device->fSetActive(true);
            }
            Vcl::TMessageQueue::ForCurrentThread()->ProcessMessages();
            char buf[4096];
            while (device->ReadPackage(buf, sizeof buf) != 0) {
            }
        }
        flood.Stop();
    }
    ExchangeAfterTraffic(line.Far(), "after the flood");
    device->fSetActive(false);
}

// ---------------------------------------------------------------------------------------------
// Close while a thread is stuck

TEST_F(FaultTest, CloseWhileTheReadThreadIsHeldRaises13AndKeepsThePackageLayer)
{
    Serial::TScriptedLine line("/scripted/held");
    device->fSetPortName(u"/scripted/held");
    device->fSetSyncEvents(false);
    device->fSetActive(true);
    TestSupport::BlockingHandler blocker;
    device->OnCommNotify = TCommNotifyEvent::Bind<&TestSupport::BlockingHandler::Notify>(&blocker);
    line.Receive("x");
    blocker.entered.get_future().wait();

    // Released by the close's own notification, once Close has given up on it (the engine's
    // tests show an open while the thread is still held).
    blocker.releaseAtClose = true;
    EXPECT_EQ(ErrorCodeOf([&] { device->fSetActive(false); }), ecCloseReadThread);
    EXPECT_FALSE(device->fGetActive());
    // The package layer was left as it was: it still takes packages (for the next opening).
    EXPECT_EQ(device->WritePackage("kept", 4), 4u);

    device->fSetActive(true);
    EXPECT_TRUE(device->fGetActive());
    line.Receive(Framed("free"));
    ExpectPackage("free");
    device->fSetActive(false);
}

TEST_F(FaultTest, CloseWhileTheWriteThreadIsStuckInTheDriverRaises14ThenOpensAgain)
{
    Serial::TScriptedLine line("/scripted/stalled");
    device->fSetPortName(u"/scripted/stalled");
    device->fSetActive(true);
    line.StallWrites(true);
    device->WritePackage("stuck", 5);
    ASSERT_TRUE(line.WaitForStalledWrite());
    EXPECT_EQ(ErrorCodeOf([&] { device->fSetActive(false); }), ecCloseWriteThread);
    EXPECT_FALSE(device->fGetActive());
    line.StallWrites(false);
    device->fSetActive(true);
    EXPECT_TRUE(device->fGetActive());
    device->fSetActive(false);
    EXPECT_FALSE(line.IsOpen());
}

// The far end reads nothing, so the write thread ends up waiting for room in the line; Close
// ends that wait. Close gives each thread 500 ms to leave: on a machine too busy to run one of
// them that soon it raises 13 or 14, which is its promise too, so the test holds to what
// matters: the threads leave although the line stays full, and give back their descriptors and
// threads.
TEST_F(FaultTest, CloseEndsAWriteThatWaitsForRoom)
{
    NamedLine line;
    device->fSetPort(9);
    device->fSetUsePackage(false);
    device->fSetOutBufSize(1 << 20);
    for (int round = 0; round < 3; ++round) {
        const ProcessCounts before = ProcessCounts::Now();
        device->fSetActive(true);
        const std::string data(1 << 20, 'r');
        const long queued = device->Write(data.data(), static_cast<long>(data.size()));
        // Until the write thread has filled the line and bytes still wait in the queue.
        ASSERT_TRUE(owner.PumpUntil([&] {
            const long left = device->fGetOutQueue()->Count();
            return line.Full() && left > 0 && left < queued;
        }));
        const int closed = ErrorCodeOf([&] { device->fSetActive(false); });
        EXPECT_TRUE(closed == 0 || closed == ecCloseReadThread || closed == ecCloseWriteThread) << "code " << closed;
        EXPECT_FALSE(device->fGetActive());
        EXPECT_TRUE(owner.PumpUntil([&] { return ProcessCounts::Now() == before; }))
            << ProcessCounts::Now().Fds << " descriptors, " << ProcessCounts::Now().Threads << " threads";
        device->fGetOutQueue()->Clear();  // the port is closed: no thread uses the queue
    }
    device->fSetUsePackage(true);
    device->fSetActive(true);
    ExchangeAfterTraffic(line.Far(), "drained");
    device->fSetActive(false);
}

// ---------------------------------------------------------------------------------------------
// Owner handlers that throw, on every thread

// Every handler throws, every time; the calls are counted (announcements of a waiting package
// also apart from the other package notifications).
struct Thrower {
    std::atomic<int> packages{0}, announced{0}, notifies{0}, opens{0}, closes{0};
    void Package(TObject*, int NotifyType)
    {
        ++packages;
        if (NotifyType & EV_RXCHAR) ++announced;
        throw std::runtime_error("package handler");
    }
    void Notify(TObject*, int) { ++notifies, throw 42; }
    void Open(TObject*) { ++opens, throw std::runtime_error("open handler"); }
    void Close(TObject*) { ++closes, throw std::logic_error("close handler"); }
    void Bind(TOvCustomCommDevice& device)
    {
        device.OnPackage = TCommNotifyEvent::Bind<&Thrower::Package>(this);
        device.OnCommNotify = TCommNotifyEvent::Bind<&Thrower::Notify>(this);
        device.AfterOpen = TNotifyEvent::Bind<&Thrower::Open>(this);
        device.BeforeClose = TNotifyEvent::Bind<&Thrower::Close>(this);
    }
};

struct ThrowingCase {
    const char* Name;
    bool SyncEvents;
    TCommPackageType Type;
};

class ThrowingHandlersTest : public FaultTest, public ::testing::WithParamInterface<ThrowingCase> {
protected:
    // Pumps the owner's thread until pred holds; the handlers' exceptions pass out of the
    // pump one message at a time, and the messages after them stay queued for the next round.
    // Only the package and notify handlers' own exceptions are counted; any other passes on and
    // fails the test.
    bool PumpThrough(const std::function<bool()>& pred)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!pred()) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            try {
                Vcl::TMessageQueue::ForCurrentThread()->Pump(10);
            } catch (const std::runtime_error& e) {
                if (std::string(e.what()) != "package handler") throw;
                ++thrown;
            } catch (int notifyHandlers) {
                EXPECT_EQ(notifyHandlers, 42);
                ++thrown;
            }
        }
        return true;
    }

    int thrown = 0;
};

TEST_P(ThrowingHandlersTest, ThePortAndThePackagesCarryOn)
{
    NamedLine line;
    Thrower thrower;
    thrower.Bind(*device);
    device->fSetSyncEvents(GetParam().SyncEvents);
    device->fSetPkgType(GetParam().Type);
    device->fSetPkgInterval(5);
    device->fSetPort(9);
    const auto frame = [&](const std::string& p) { return GetParam().Type == cptFrameTimeout ? p : Framed(p); };

    device->fSetActive(true);  // AfterOpen throws on this thread
    EXPECT_TRUE(device->fGetActive());
    EXPECT_EQ(thrower.opens, 1);
    for (int i = 0; i < 3; ++i) {
        const std::string payload = "package " + std::to_string(i);
        line.Far().Send(frame(payload));
        // The package is announced also after the handler has thrown before.
        ASSERT_TRUE(PumpThrough([&] { return thrower.announced > i && device->ReadPackage(nullptr, 0) == payload.size(); }));
        std::string got(payload.size(), '\0');
        EXPECT_EQ(device->ReadPackage(got.data(), got.size()), payload.size());
        EXPECT_EQ(got, payload);
        ASSERT_EQ(device->WritePackage(payload.data(), payload.size()), payload.size());
        EXPECT_EQ(line.Far().Receive(frame(payload).size()), frame(payload));
    }
    EXPECT_TRUE(PumpThrough([&] { return thrower.notifies > 0; }));

    device->fSetActive(false);  // BeforeClose throws on this thread
    EXPECT_FALSE(device->fGetActive());
    EXPECT_EQ(thrower.closes, 1);
    device->fSetActive(true);
    EXPECT_TRUE(device->fGetActive());
    EXPECT_EQ(thrower.opens, 2);
    device->fSetActive(false);
    // Every message posted is still delivered, each to a handler that throws.
    EXPECT_TRUE(PumpThrough([&] { return Vcl::TMessageQueue::ForCurrentThread()->Count() == 0; }));
    // On the owner's thread each handler's exception passed out of the pump; on the engine's
    // threads the component kept them there.
    if (GetParam().SyncEvents) {
        EXPECT_EQ(thrown, thrower.packages + thrower.notifies);
    } else {
        EXPECT_EQ(thrown, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Threads, ThrowingHandlersTest,
                         ::testing::Values(ThrowingCase{"OwnerThread", true, cptFrameHeadTail},
                                           ThrowingCase{"ReadThread", false, cptFrameHeadTail},
                                           ThrowingCase{"TimerThread", false, cptFrameTimeout}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
