// TComm32 over pseudo-terminal pairs: opening and closing, data both ways, the queues across
// Open and Close, purging, exclusive use, attached handles and a line that goes away.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "comm/TOrvaneComm32.h"
#include "platform/serial/SerialDevice.h"
#include "tests/support/CallbackLog.h"
#include "tests/support/CountingDevice.h"
#include "tests/support/ProcessCounts.h"
#include "tests/support/PtyPair.h"
#include "tests/support/TempDir.h"
#include "tests/support/UnprivilegedUser.h"

using OrvaneComm32::EComm32Error;
using OrvaneComm32::TComm32;
using Rtl::TCommNotifyEvent;
using Rtl::TObject;
using TestSupport::CallbackLog;

namespace {

std::string AllBytes(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    return s;
}

// A port COM9 in a private device directory, linked to the slave of a pseudo-terminal pair.
class PtyPortTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir.Symlink(pty.SlavePath(), "COM9");
        comm.fSetPort(9);
        log.Attach(comm);
    }

    // Sends bytes from the engine's side until all are queued, then waits for the far end.
    std::string Transmit(const std::string& data)
    {
        size_t queued = 0;
        std::string received;
        while (queued < data.size()) {
            queued += static_cast<size_t>(comm.Write(data.data() + queued, static_cast<long>(data.size() - queued)));
            received += pty.Receive(data.size() - received.size(), 0);
            if (queued < data.size()) log.WaitUntil([&] { return comm.OutQueue()->Remain() > 0; });
        }
        return received + pty.Receive(data.size() - received.size());
    }

    std::string Collect(size_t n)
    {
        std::string got;
        log.WaitUntil([&] {
            char buffer[4096];
            got.append(buffer, static_cast<size_t>(comm.Read(buffer, sizeof buffer)));
            return got.size() >= n;
        });
        return got;
    }

    TestSupport::PtyPair pty;
    TestSupport::TempDir dir;
    TestSupport::ScopedEnv deviceDir{"ORVANECOMM_DEVICE_DIR", dir.Path()};
    CallbackLog log;
    TComm32 comm;
};

TEST_F(PtyPortTest, OpenAndCloseCallTheOwnerInOrder)
{
    comm.Open();
    EXPECT_TRUE(comm.Active());
    EXPECT_NE(comm.Handle(), nullptr);
    comm.Open();  // already open: nothing happens
    comm.Close();
    EXPECT_FALSE(comm.Active());
    EXPECT_EQ(comm.Handle(), nullptr);
    comm.Close();  // already closed: nothing is called
    EXPECT_EQ(log.Entries(), (std::vector<std::string>{"notify 0x38", "after open", "before close", "notify 0x38"}));
}

// The engine says which device it opened; a COM name that the given device directory lacks
// does not open at all (no /dev/ttyS<n-1> behind the user's back) and leaves that as it was.
TEST_F(PtyPortTest, TellsTheDeviceItOpenedAndOpensNoNameTheDirectoryLacks)
{
    EXPECT_EQ(comm.OpenedPath(), "");
    comm.Open();
    EXPECT_EQ(comm.OpenedPath(), dir.Path() + "/COM9");
    comm.Close();
    comm.fSetPort(3);
    try {
        comm.Open();
        ADD_FAILURE() << "COM3 opened " << comm.OpenedPath();
    } catch (const OrvaneComm32::EComm32Error& e) {
        EXPECT_EQ(e.ErrorCode, OrvaneComm32::ecOpenPort);
    }
    EXPECT_FALSE(comm.Active());
    EXPECT_EQ(comm.OpenedPath(), dir.Path() + "/COM9");
}

TEST_F(PtyPortTest, EveryByteValuePassesBothWaysUnchanged)
{
    comm.Open();
    const std::string data = AllBytes(20000);  // more than the send queue holds
    EXPECT_EQ(Transmit(data), data);
    // The far end sends no more than the receive queue holds before the owner reads it.
    std::string received;
    for (size_t at = 0; at < data.size(); at += 5000) {
        pty.Send(data.substr(at, 5000));
        received += Collect(std::min<size_t>(5000, data.size() - at));
    }
    EXPECT_EQ(received, data);
    EXPECT_TRUE(log.NotifiedBits() & OrvaneComm32::EV_RXCHAR);
}

TEST_F(PtyPortTest, BytesWrittenWhileClosedGoOutFirst)
{
    EXPECT_EQ(comm.Write("first ", 6), 6);
    comm.Open();
    EXPECT_EQ(pty.Receive(1, 200), "");  // not before the write thread is woken
    comm.Write("second", 6);
    EXPECT_EQ(pty.Receive(12), "first second");
}

TEST_F(PtyPortTest, ReceivedBytesStayQueuedAcrossClose)
{
    comm.Open();
    pty.Send("kept");
    ASSERT_TRUE(log.WaitUntil([&] { return comm.InQueue()->Count() == 4; }));
    comm.Close();
    char out[8];
    EXPECT_EQ(comm.Read(out, 8), 4);
    EXPECT_EQ(std::string(out, 4), "kept");
}

TEST_F(PtyPortTest, PurgeReadClearsTheReceiveQueue)
{
    comm.Open();
    pty.Send("purge me");
    ASSERT_TRUE(log.WaitUntil([&] { return comm.InQueue()->Count() == 8; }));
    comm.PurgeRead(true);
    EXPECT_EQ(comm.InQueue()->Count(), 0);
    pty.Send("after");
    EXPECT_EQ(Collect(5), "after");
}

TEST_F(PtyPortTest, PurgeWriteClearsTheSendQueue)
{
    comm.Open();
    comm.DisableWrite = false;
    // Nothing wakes the write thread for bytes put straight into the queue.
    comm.OutQueue()->In("never sent", 10);
    comm.PurgeWrite(true);
    EXPECT_EQ(comm.OutQueue()->Count(), 0);
    comm.Write("sent", 4);
    EXPECT_EQ(pty.Receive(4), "sent");
}

// A pseudo-terminal refuses the driver's RS-485 mode and low latency: the write thread toggles
// RTS itself (on a line without RTS) and the data still pass, in several chunks and sends.
TEST_F(PtyPortTest, Rs485AndLowLatencyFallBackWhereTheDriverHasNeither)
{
    comm.fSetRs485(true);
    comm.fSetLowLatency(true);
    comm.Open();
    EXPECT_FALSE(comm.Rs485ByDriver());
    EXPECT_FALSE(comm.LowLatencyNote().empty());
    const std::string data = AllBytes(3000);
    EXPECT_EQ(Transmit(data), data);
    EXPECT_EQ(Transmit("again"), "again");
}

TEST_F(PtyPortTest, EventCharacterRaisesRxFlag)
{
    comm.Open();
    pty.Send(std::string("a\0b", 3));  // the event character is 0 unless changed
    EXPECT_TRUE(log.WaitForBits(OrvaneComm32::EV_RXFLAG));
    EXPECT_EQ(Collect(3), std::string("a\0b", 3));
}

TEST_F(PtyPortTest, SecondOpenOfTheSameDeviceFailsWithCode4)
{
    comm.Open();
    TComm32 other;
    other.fSetPort(9);
    try {
        other.Open();
        FAIL() << "second open succeeded";
    } catch (const EComm32Error& e) {
        EXPECT_EQ(e.ErrorCode, OrvaneComm32::ecOpenPort);
        EXPECT_NE(std::string(e.what()).find("COM9"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(other.Active());
    // Also by its full path, and from another process.
    EXPECT_EQ(Serial::OpenDevice(pty.SlavePath()), nullptr);
    const pid_t child = fork();
    if (child == 0) _exit(Serial::OpenDevice(pty.SlavePath()) == nullptr ? 0 : 1);
    int status = -1;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    comm.Close();
    other.Open();  // free again
    EXPECT_TRUE(other.Active());
}

// Exclusive mode outlives the close of a terminal whose other end is held, and only root gets
// past it: an ordinary user opens the same port again and again.
TEST_F(PtyPortTest, AnOrdinaryUserOpensThePortAgainAfterClosingIt)
{
    if (!TestSupport::UnprivilegedUser::Possible()) GTEST_SKIP() << "root may not change its user here";
    // The terminal is the user's, as a pseudo-terminal is its maker's; the link reachable.
    ASSERT_EQ(chown(pty.SlavePath().c_str(), TestSupport::UnprivilegedUser::Id(), static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    TestSupport::UnprivilegedUser user;
    for (int opening = 1; opening <= 3; ++opening) {
        SCOPED_TRACE(opening);
        ASSERT_EQ(TestSupport::ErrorCodeOf([&] { comm.Open(); }), 0);
        EXPECT_EQ(Transmit("again"), "again");
        comm.Close();
    }
}

TEST_F(PtyPortTest, RefusedSettingGivesCode8AndLeavesThePortClosed)
{
    comm.fSetByteSize(9);
    try {
        comm.Open();
        FAIL() << "open succeeded";
    } catch (const EComm32Error& e) {
        EXPECT_EQ(e.ErrorCode, OrvaneComm32::ecSetCommState);
    }
    EXPECT_FALSE(comm.Active());
    EXPECT_EQ(log.Entries(), std::vector<std::string>{});
    comm.fSetByteSize(8);
    comm.Open();  // the failed open released the device
    EXPECT_TRUE(comm.Active());
}

TEST_F(PtyPortTest, AttachedHandleStaysOpenAndAttached)
{
    Serial::TSerialDevice* device = Serial::OpenDevice(pty.SlavePath());
    ASSERT_NE(device, nullptr);
    comm.fSetHandle(device);
    comm.Open();
    EXPECT_EQ(Transmit("through the caller's handle"), "through the caller's handle");
    comm.Close();
    EXPECT_EQ(comm.Handle(), device);
    comm.Open();  // again, on the same handle
    EXPECT_TRUE(comm.Active());
    comm.fSetPort(9);  // ends the attachment without closing the caller's device
    EXPECT_EQ(comm.Handle(), nullptr);
    EXPECT_EQ(Serial::OpenDevice(pty.SlavePath()), nullptr);  // still open by the caller
    delete device;
}

TEST_F(PtyPortTest, LineGoingAwayDuringTransferLeavesNothingBehind)
{
    // A sanitizer's runtime starts a thread of its own with the first thread of the process:
    // let that happen before counting.
    std::thread([] {}).join();
    const TestSupport::ProcessCounts before = TestSupport::ProcessCounts::Now();
    comm.Open();
    const std::string data = AllBytes(8000);
    comm.Write(data.data(), static_cast<long>(data.size()));
    pty.Send(data);
    pty.CloseMaster();
    // The read thread now sees failed waits; the port stays open until closed.
    EXPECT_TRUE(comm.Active());
    comm.Close();
    EXPECT_FALSE(comm.Active());
    // Threads leave the process, and free the events they share with Close, shortly after
    // they report that they stopped. The master is gone too.
    EXPECT_TRUE(log.WaitUntil([&] { return TestSupport::ProcessCounts::Now().Fds == before.Fds - 1; }))
        << TestSupport::ProcessCounts::Now().Fds;
    EXPECT_TRUE(log.WaitUntil([&] { return TestSupport::ProcessCounts::Now().Threads == before.Threads; }));
}

// The terminal is handed to the engine through a device that counts the failed waits: a second
// notice would come between one failed wait and the next, so after twenty more any has come.
TEST_F(PtyPortTest, FarEndHangingUpIsToldOnce)
{
    Serial::TSerialDevice* terminal = Serial::OpenDevice(pty.SlavePath());
    ASSERT_NE(terminal, nullptr);
    auto* device = new TestSupport::CountingDevice(terminal);
    comm.fSetHandle(device);
    comm.fSetNotifyGone(true);
    comm.Open();
    const std::string data = AllBytes(100);
    pty.Send(data);
    ASSERT_EQ(Collect(100), data);
    pty.CloseMaster();
    ASSERT_TRUE(log.WaitForBits(OrvaneComm32::EV_DEVICEGONE));
    constexpr std::uint32_t kRetries = 20;
    ASSERT_TRUE(device->WaitForFailedWaits(device->FailedWaits() + kRetries));
    int told = 0;
    for (const int n : log.Notifications()) told += (n & OrvaneComm32::EV_DEVICEGONE) != 0;
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(comm.Active());
    comm.Close();
    comm.fSetHandle(nullptr);
    delete device;
}

}  // namespace

namespace {

// Over a pseudo-terminal, 4 MiB into the default 8 KiB receive queue. The consumer is slower
// than the line, or is the notification itself, as the packet layer's is: either way nothing
// is lost, and the read thread never waits for a consumer that only it can run.
class FullQueueTest : public PtyPortTest, public ::testing::WithParamInterface<bool> {
public:
    // On the read thread: empties the receive queue, as the packet layer does.
    void Notify(TObject*, int events)
    {
        if (!(events & OrvaneComm32::EV_RXCHAR)) return;
        char buffer[1024];
        while (const long k = comm.Read(buffer, sizeof buffer)) got.append(buffer, static_cast<size_t>(k));
        gotSize.store(got.size(), std::memory_order_release);
    }

protected:
    static constexpr size_t kTotal = 4 << 20;

    // On the test's thread: 4 KiB every 2 ms, far slower than a pseudo-terminal.
    void ReadSlowly()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (got.size() < kTotal && std::chrono::steady_clock::now() < deadline) {
            char buffer[4096];
            got.append(buffer, static_cast<size_t>(comm.Read(buffer, sizeof buffer)));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    std::string got;
    std::atomic<size_t> gotSize{0};
};

TEST_P(FullQueueTest, SlowConsumerGetsEveryByte)
{
    const bool insideNotification = GetParam();
    const std::string data = AllBytes(kTotal);
    got.reserve(kTotal);
    if (insideNotification) comm.OnCommNotify = TCommNotifyEvent::Bind<&FullQueueTest::Notify>(this);
    ASSERT_EQ(comm.fGetInBufSize(), 8192);
    comm.Open();
    std::thread farEnd([&] { pty.Send(data); });
    if (insideNotification) log.WaitUntil([&] { return gotSize.load(std::memory_order_acquire) >= kTotal; }, 60000);
    else ReadSlowly();
    farEnd.join();
    comm.Close();
    EXPECT_EQ(got.size(), kTotal);
    EXPECT_TRUE(got == data);
    EXPECT_EQ(comm.DroppedBytes(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Consumers, FullQueueTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "InsideTheNotification" : "OwnerEvery2ms"; });

}  // namespace
