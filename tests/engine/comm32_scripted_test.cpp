// TComm32 on the scripted device: what a pseudo-terminal cannot show. Failing open steps,
// the setters that close, the DTR and RTS rules, modem lines, line errors, a late
// transmitter-empty event, CTS flow control, the 2048-byte read blocks, threads that do not
// stop in time.
#include <gtest/gtest.h>


#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "comm/TOrvaneComm32.h"
#include "tests/support/ScriptedDevice.h"
#include "tests/support/BlockingHandler.h"
#include "tests/support/CallbackLog.h"
#include "tests/support/RefusedOpenSteps.h"

using Rtl::TCommNotifyEvent;
using Rtl::TNotifyEvent;
using Rtl::TObject;

namespace {

using namespace OrvaneComm32;
using Serial::TScriptedLine;
using TestSupport::CallbackLog;
using TestSupport::ErrorCodeOf;

const std::vector<std::string> kCloseEntries = {"before close", "notify 0x38"};

class ScriptedPortTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        comm.fSetPortName(u"/scripted/line");
        log.Attach(comm);
    }

    void OpenAndSettle()
    {
        comm.Open();
        // The read thread sets its own event mask once it runs.
        ASSERT_TRUE(log.WaitUntil([&] { return line.Mask() == (comm.DataOnly() ? 0x85u : 0x5BFu); }));
        log.Clear();
    }

    TScriptedLine line{"/scripted/line"};
    CallbackLog log;
    TestSupport::BlockingHandler owner;
    TComm32 comm;
};

TEST_F(ScriptedPortTest, FailingOpenStepsGiveTheirCodesAndReleaseTheDevice)
{
    for (const auto& c : TestSupport::kRefusedOpenSteps) {
        line.Fail(c.Step);
        EXPECT_EQ(ErrorCodeOf([&] { comm.Open(); }), c.Code);
        EXPECT_FALSE(comm.Active());
        EXPECT_FALSE(line.IsOpen()) << c.Code;
        line.Fail(c.Step, false);
    }
    EXPECT_EQ(log.Entries(), std::vector<std::string>{});
    comm.Open();
    EXPECT_TRUE(comm.Active());
}

// A queue without a buffer (size 0) cannot be set up: the receive queue is looked at first, and
// neither gets as far as the device.
TEST_F(ScriptedPortTest, QueuesWithoutABufferGiveCodes2And3BeforeTheDeviceOpens)
{
    const struct {
        long in, out;
        int code;
    } cases[] = {{0, 8192, ecReadBufferInit}, {8192, 0, ecWriteBufferInit}, {0, 0, ecReadBufferInit}, {8192, 8192, 0}};
    for (const auto& c : cases) {
        comm.fSetInBufSize(c.in);
        comm.fSetOutBufSize(c.out);
        EXPECT_EQ(ErrorCodeOf([&] { comm.Open(); }), c.code) << c.in << " " << c.out;
        EXPECT_EQ(comm.Active(), c.code == 0);
        EXPECT_EQ(line.IsOpen(), c.code == 0);
        comm.Close();
    }
}

TEST_F(ScriptedPortTest, OpenAppliesTheControlBlockAndBufferSizes)
{
    comm.fSetBaud(57600);
    comm.fSetParity(Serial::EVENPARITY);
    comm.fSetHwBufSize(4096, 2048);
    OpenAndSettle();
    const Serial::DCB dcb = line.State();
    EXPECT_EQ(dcb.BaudRate, 57600u);
    EXPECT_EQ(dcb.Parity, Serial::EVENPARITY);
    EXPECT_EQ(dcb.ByteSize, 8);
    EXPECT_EQ(dcb.fAbortOnError, 0u);
    EXPECT_EQ(dcb.XonChar, 0x11);
    EXPECT_EQ(line.SetupInSize(), 4096u);
    EXPECT_EQ(line.SetupOutSize(), 2048u);
    comm.Close();
    EXPECT_EQ(line.Mask(), Serial::EV_RXFLAG);
    EXPECT_FALSE(line.IsOpen());
}

TEST_F(ScriptedPortTest, SettersCloseAnOpenPortOrLeaveItOpen)
{
    const struct {
        const char* name;
        std::function<void(TComm32&)> set;
        bool closes;
    } cases[] = {
        {"Baud", [](TComm32& c) { c.fSetBaud(9600); }, true},
        {"Parity", [](TComm32& c) { c.fSetParity(1); }, true},
        {"ByteSize", [](TComm32& c) { c.fSetByteSize(7); }, true},
        {"StopBits", [](TComm32& c) { c.fSetStopBits(2); }, true},
        {"FlowControl", [](TComm32& c) { c.fSetFCtrl(TComm32::fcNone); }, true},
        {"DataOnly", [](TComm32& c) { c.fSetDataOnly(false); }, true},
        {"HwInSize", [](TComm32& c) { c.fSetHwInSize(1200); }, true},
        {"HwOutSize", [](TComm32& c) { c.fSetHwOutSize(1200); }, true},
        {"PortName", [](TComm32& c) { c.fSetPortName(u"/scripted/line"); }, true},
        // Resizing a queue replaces the buffer a thread works in: the port closes first.
        {"InBufSize", [](TComm32& c) { c.fSetInBufSize(8192); }, true},
        {"OutBufSize", [](TComm32& c) { c.fSetOutBufSize(8192); }, true},
        {"AutoAnswer", [](TComm32& c) { c.fSetAAns(1); }, false},
        {"DisableWrite", [](TComm32& c) { c.DisableWrite = true; }, false},
        {"DTR", [](TComm32& c) { c.fSetDTR(false); }, false},
        {"RTS", [](TComm32& c) { c.fSetRTS(false); }, false},
        {"empty PortName", [](TComm32& c) { c.fSetPortName(u""); }, false},
    };
    for (const auto& c : cases) {
        comm.Open();
        log.Clear();
        c.set(comm);
        EXPECT_EQ(comm.Active(), !c.closes) << c.name;
        EXPECT_EQ(log.Entries(), c.closes ? kCloseEntries : std::vector<std::string>{}) << c.name;
        comm.Close();
    }
}

TEST_F(ScriptedPortTest, PortNoAndHandleCloseFirst)
{
    comm.Open();
    comm.fSetPort(4);
    EXPECT_FALSE(comm.Active());
    EXPECT_EQ(log.Entries(), (std::vector<std::string>{"notify 0x38", "after open", "before close", "notify 0x38"}));
    comm.fSetPortName(u"/scripted/line");
    comm.Open();
    log.Clear();
    comm.fSetHandle(nullptr);
    EXPECT_FALSE(comm.Active());
    EXPECT_EQ(log.Entries(), kCloseEntries);
    // An attached invalid handle cannot be opened.
    EXPECT_EQ(ErrorCodeOf([&] { comm.Open(); }), ecSetCommMask);
}

TEST_F(ScriptedPortTest, DtrAndRtsFlagsAcrossOpenAndClose)
{
    comm.fSetDTR(false);  // wanted off for the next Open
    comm.Open();
    EXPECT_EQ(line.State().fDtrControl, Serial::DTR_CONTROL_DISABLE);
    EXPECT_FALSE(comm.fGetDTR());
    EXPECT_TRUE(comm.fGetRTS());

    comm.fSetRTS(false);  // open: through the escape function
    EXPECT_EQ(line.Escapes(), std::vector<std::uint32_t>{CLRRTS});
    EXPECT_FALSE(comm.fGetRTS());
    line.Fail(TScriptedLine::stEscape);
    comm.fSetDTR(true);  // refused by the device: the flag stays
    EXPECT_FALSE(comm.fGetDTR());
    EXPECT_FALSE(comm.EscapeCommFunction(SETDTR));
    line.Fail(TScriptedLine::stEscape, false);

    // Close takes both flags back from the control block: RTS returns to on.
    comm.Close();
    comm.Open();
    EXPECT_EQ(line.State().fRtsControl, Serial::RTS_CONTROL_ENABLE);
    EXPECT_TRUE(comm.fGetRTS());
    EXPECT_FALSE(comm.fGetDTR());
    comm.Close();

    // A flag set while closed reverts when a setter that closes first runs before Open.
    comm.fSetDTR(true);
    comm.fSetRTS(false);
    comm.fSetStopBits(0);
    comm.Open();
    EXPECT_EQ(line.State().fDtrControl, Serial::DTR_CONTROL_DISABLE);
    EXPECT_EQ(line.State().fRtsControl, Serial::RTS_CONTROL_ENABLE);
}

TEST_F(ScriptedPortTest, RtsReadsOnUnderHandshake)
{
    comm.fSetRTS(false);
    comm.fSetFCtrl(TComm32::fcRtsCts);
    comm.Open();
    EXPECT_EQ(line.State().fRtsControl, Serial::RTS_CONTROL_HANDSHAKE);
    EXPECT_EQ(line.State().fOutxCtsFlow, 1u);
    EXPECT_TRUE(comm.fGetRTS());
}

TEST_F(ScriptedPortTest, ModemLinesAreReadAtOpenAndFollowed)
{
    line.SetModemStatus(Serial::MS_DSR_ON);
    OpenAndSettle();
    EXPECT_TRUE(comm.fGetDSR());
    EXPECT_FALSE(comm.fGetCTS());

    const struct {
        std::uint32_t status;
        int events;
    } steps[] = {
        {Serial::MS_DSR_ON | Serial::MS_CTS_ON, EV_CTS},
        {Serial::MS_CTS_ON | Serial::MS_RLSD_ON, EV_DSR | EV_RLSD},
        {Serial::MS_CTS_ON | Serial::MS_RLSD_ON | Serial::MS_RING_ON, EV_RING},
    };
    for (const auto& s : steps) {
        log.Clear();
        line.SetModemStatus(s.status);
        ASSERT_TRUE(log.WaitForBits(s.events)) << s.events;
        EXPECT_EQ(log.Notifications().front(), s.events);
        EXPECT_EQ(comm.ModemStatus(), s.status);
    }
    EXPECT_TRUE(comm.fGetCTS() && comm.fGetRLSD() && comm.fGetRING() && !comm.fGetDSR());
    comm.Close();
    EXPECT_EQ(comm.ModemStatus(), 0u);
}

TEST_F(ScriptedPortTest, DataOnlyIgnoresModemLines)
{
    comm.fSetDataOnly(true);
    OpenAndSettle();
    line.SetModemStatus(Serial::MS_CTS_ON);
    line.Receive("x");  // comes after the CTS change
    ASSERT_TRUE(log.WaitForBits(EV_RXCHAR));
    EXPECT_EQ(log.NotifiedBits(), EV_RXCHAR);
    EXPECT_EQ(comm.ModemStatus(), 0u);
}

TEST_F(ScriptedPortTest, LineErrorIsClearedAndNotified)
{
    OpenAndSettle();
    line.LineError(Serial::CE_FRAME);
    EXPECT_TRUE(log.WaitForBits(EV_ERR));
    // Cleared before the notice: a second read of the errors finds none.
    EXPECT_EQ(line.LineErrors(), 0u);
}

TEST_F(ScriptedPortTest, DriverBytesAreReadIn2048ByteBlocksBeforeOneNotification)
{
    OpenAndSettle();
    std::string data(3000, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i % 251 + 1);
    line.Receive(data);
    ASSERT_TRUE(log.WaitForBits(EV_RXCHAR));
    EXPECT_EQ(line.Reads(), (std::vector<std::uint32_t>{2048, 952}));
    EXPECT_EQ(log.Notifications(), std::vector<int>{EV_RXCHAR});
    EXPECT_EQ(log.ReceiveCounts(), std::vector<long>{3000});
    std::string got(3000, '\0');
    EXPECT_EQ(comm.Read(got.data(), 4000), 3000);
    EXPECT_EQ(got, data);
}

// A driver that reports only what happened since its mask was set (Windows': Open sets the
// mask, the read thread sets it again) tells nothing of bytes that came before: the read
// thread takes them as if they had just arrived.
TEST_F(ScriptedPortTest, BytesThatCameBeforeTheMaskWasSetAreTakenAtOnce)
{
    line.RecordMaskedEventsOnly(true);
    line.Receive("early");
    comm.Open();
    ASSERT_TRUE(log.WaitForBits(EV_RXCHAR));
    std::string got(16, '\0');
    ASSERT_EQ(comm.Read(got.data(), 16), 5);
    EXPECT_EQ(got.substr(0, 5), "early");
}

TEST_F(ScriptedPortTest, FullReceiveQueueLeavesTheRestInTheDriverWhileOtherEventsGoOn)
{
    comm.fSetInBufSize(1000);
    OpenAndSettle();
    const std::string data = [] {
        std::string d(3000, '\0');
        for (size_t i = 0; i < d.size(); ++i) d[i] = static_cast<char>(i % 253);
        return d;
    }();
    line.Receive(data);
    ASSERT_TRUE(log.WaitForBits(EV_RXCHAR));
    EXPECT_EQ(comm.InQueue()->Count(), 999);
    EXPECT_EQ(line.Reads(), std::vector<std::uint32_t>{999});
    // Full: received bytes are not asked for, the modem lines and the transmitter still are.
    ASSERT_TRUE(log.WaitUntil([&] { return line.Mask() == (0x5BFu & ~0x1u); }));
    line.SetModemStatus(MS_CTS_ON);
    ASSERT_TRUE(log.WaitForBits(EV_CTS));
    EXPECT_TRUE(comm.fGetCTS());
    const std::string sent(1500, 's');  // three chunks, each after a transmitter-empty event
    comm.Write(sent.data(), 1500);
    EXPECT_EQ(line.Transmitted(1500), sent);

    // Reading makes room, and the rest comes in turn.
    std::string got;
    ASSERT_TRUE(log.WaitUntil([&] {
        char buffer[512];
        got.append(buffer, static_cast<size_t>(comm.Read(buffer, sizeof buffer)));
        return got.size() >= data.size();
    }));
    EXPECT_EQ(got, data);
    EXPECT_EQ(comm.DroppedBytes(), 0u);
    EXPECT_TRUE(log.WaitUntil([&] { return line.Mask() == 0x5BFu; }));
}

TEST_F(ScriptedPortTest, CloseEndsTheWaitForRoom)
{
    comm.fSetInBufSize(100);
    OpenAndSettle();
    line.Receive(std::string(500, 'r'));
    ASSERT_TRUE(log.WaitUntil([&] { return line.Mask() == (0x5BFu & ~0x1u); }));
    comm.Close();  // raises 13 if the read thread does not leave its wait
    EXPECT_FALSE(line.IsOpen());
    EXPECT_EQ(comm.InQueue()->Count(), 99);
}

TEST_F(ScriptedPortTest, SlowTransmitterGetsOneChunkPerEmptyEvent)
{
    line.HoldTransmitter(true);
    OpenAndSettle();
    const std::string data(1500, 'd');
    comm.Write(data.data(), 1500);
    EXPECT_EQ(line.Transmitted(512).size(), 512u);
    for (const size_t total : {1024u, 1500u}) {
        line.Drain();
        EXPECT_EQ(line.Transmitted(total).size(), total);
    }
    // The send queue held bytes at the first two events: no EV_TXEMPTY was notified.
    EXPECT_EQ(log.NotifiedBits() & EV_TXEMPTY, 0);
    line.Drain();
    EXPECT_TRUE(log.WaitForBits(EV_TXEMPTY));
    EXPECT_EQ(line.Transmitted(), data);
}

TEST_F(ScriptedPortTest, CtsFlowControlHoldsTheWriteThread)
{
    comm.fSetFCtrl(TComm32::fcRtsCts);
    OpenAndSettle();
    const std::string data(1000, 'c');
    comm.Write(data.data(), 1000);
    // CTS is off: the empty event is reported and the write thread is not woken.
    ASSERT_TRUE(log.WaitForBits(EV_TXEMPTY));
    EXPECT_EQ(line.Transmitted(513, 100).size(), 512u);
    // CTS comes on: the write thread is woken; the queue still held bytes, so no EV_TXEMPTY.
    log.Clear();
    line.SetModemStatus(Serial::MS_CTS_ON);
    EXPECT_EQ(line.Transmitted(1000), data);
    ASSERT_TRUE(log.WaitForBits(EV_TXEMPTY));  // after the last chunk
    EXPECT_EQ(log.Notifications().front(), EV_CTS);
    // CTS off and on again with an empty queue: EV_CTS together with EV_TXEMPTY.
    line.SetModemStatus(0);
    ASSERT_TRUE(log.WaitUntil([&] { return !comm.fGetCTS(); }));
    log.Clear();
    line.SetModemStatus(Serial::MS_CTS_ON);
    EXPECT_TRUE(log.WaitForBits(EV_CTS | EV_TXEMPTY));
}

// PurgeWrite also ends a write in progress, whatever it is told, and clears the driver's output
// once more after the write thread has dropped its chunk (see below).
TEST_F(ScriptedPortTest, PurgesReachTheDriver)
{
    OpenAndSettle();
    comm.PurgeRead(true);
    comm.PurgeWrite(false);
    EXPECT_EQ(line.Purges(), (std::vector<std::uint32_t>{Serial::PURGE_RXCLEAR | Serial::PURGE_RXABORT,
                                                         Serial::PURGE_TXCLEAR | Serial::PURGE_TXABORT, Serial::PURGE_TXCLEAR}));
}

// The write thread has taken a chunk of 512 bytes and the driver has room for 100 of them: the
// rest waits when the owner purges. Nothing of that chunk, nor of the send queue, reaches the
// line afterwards; what is written after the purge goes out alone.
TEST_F(ScriptedPortTest, NothingTakenBeforeAPurgeIsWrittenAfterIt)
{
    std::string queued(2000, '\0');
    for (size_t i = 0; i < queued.size(); ++i) queued[i] = static_cast<char>('a' + i % 26);
    for (const bool abort : {false, true}) {
        SCOPED_TRACE(abort ? "abort" : "no abort");
        // What this opening transmits, after the earlier ones'.
        const size_t start = line.Transmitted().size();
        const auto sent = [&](size_t atLeast = 0) { return line.Transmitted(start + atLeast).substr(start); };
        line.HoldTransmitter(true);
        line.LimitHeldOutput(100);
        OpenAndSettle();
        ASSERT_EQ(comm.Write(queued.data(), 2000), 2000);
        ASSERT_TRUE(line.WaitForFullDriver());
        ASSERT_EQ(sent(), queued.substr(0, 100));
        comm.PurgeWrite(abort);
        EXPECT_EQ(comm.OutQueue()->Count(), 0);
        // The line free again: the next bytes follow what had gone before the purge.
        line.HoldTransmitter(false);
        line.Drain();
        comm.Write("after", 5);
        EXPECT_EQ(sent(105), queued.substr(0, 100) + "after");
        comm.Close();
    }
}

// The owner purges as fast as it can while the read and write threads run. Numbered 4-byte words
// go out: after each PurgeWrite the send queue is empty and no word written before it reaches the
// line after it. Bytes counting up come in: after each PurgeRead what is read still counts up
// (nothing stale or phantom comes back).
TEST_F(ScriptedPortTest, PurgesWhileTheThreadsRunBringNothingBack)
{
    constexpr int kRounds = 2000;
    OpenAndSettle();
    struct Mark {
        size_t transmitted;        // bytes on the line when the purge returned
        std::uint32_t lastBefore;  // the last word written before it
    };
    std::vector<Mark> marks;
    std::uint32_t next = 1;
    long notEmpty = 0, brokenRuns = 0;
    unsigned char incoming = 0;
    for (int round = 0; round < kRounds; ++round) {
        std::uint32_t words[64];
        const long n = std::min<long>(64, comm.OutQueue()->Remain() / 4);
        for (long i = 0; i < n; ++i) words[i] = next++;
        ASSERT_EQ(comm.Write(words, n * 4), n * 4);
        // Every other round the purge follows the write thread's taking of a chunk closely.
        for (int look = 0; round % 2 == 1 && look < 10000 && comm.OutQueue()->Count() == n * 4; ++look)
            std::this_thread::yield();
        comm.PurgeWrite(round % 4 < 2);
        if (comm.OutQueue()->Count() != 0) ++notEmpty;
        marks.push_back({line.Transmitted().size(), next - 1});

        std::string piece(300, '\0');
        for (char& c : piece) c = static_cast<char>(incoming++);
        line.Receive(piece);
        char got[512];
        const long k = comm.Read(got, sizeof got);
        for (long i = 1; i < k; ++i)
            if (static_cast<unsigned char>(got[i]) != static_cast<unsigned char>(got[i - 1] + 1)) ++brokenRuns;
        comm.PurgeRead(round % 2 == 0);
    }
    comm.Close();
    EXPECT_EQ(notEmpty, 0);
    EXPECT_EQ(brokenRuns, 0);
    // The line carries whole words counting up, none from before a purge that had returned.
    const std::string sent = line.Transmitted();
    ASSERT_EQ(sent.size() % 4, 0u);
    long early = 0, backwards = 0;
    std::uint32_t previous = 0;
    size_t mark = 0;
    for (size_t at = 0; at < sent.size(); at += 4) {
        std::uint32_t word;
        std::memcpy(&word, sent.data() + at, 4);
        if (word <= previous) ++backwards;
        previous = word;
        while (mark < marks.size() && marks[mark].transmitted <= at) ++mark;
        if (mark > 0 && word <= marks[mark - 1].lastBefore) ++early;
    }
    EXPECT_EQ(backwards, 0);
    EXPECT_EQ(early, 0) << "words written before a purge reached the line after it";
}

TEST_F(ScriptedPortTest, AttachedHandleKeepsTheDeviceSettings)
{
    Serial::TSerialDevice* device = line.Open();
    comm.fSetHandle(device);
    line.Fail(TScriptedLine::stGetCommState);
    EXPECT_EQ(ErrorCodeOf([&] { comm.Open(); }), ecGetCommState);
    line.Fail(TScriptedLine::stGetCommState, false);
    comm.Open();
    EXPECT_EQ(line.State().BaudRate, 9600u);      // the device's own
    EXPECT_EQ(line.State().fAbortOnError, 0u);    // cleared
    EXPECT_EQ(comm.fGetBaud(), 115200u);          // the object's block is untouched
    EXPECT_EQ(line.SetupInSize(), 0u);            // no buffer sizes for a handle
    comm.Close();
    EXPECT_EQ(comm.Handle(), device);
    EXPECT_TRUE(line.IsOpen());
    comm.fSetHandle(nullptr);  // the engine lets go of the handle before its owner closes it
    delete device;
}

TEST_F(ScriptedPortTest, CallbackExceptionsAreDropped)
{
    struct Thrower {
        void Notify(TObject*, int) { throw std::runtime_error("owner fault"); }
        void Open(TObject*) { throw 1; }
    } thrower;
    comm.OnCommNotify = TCommNotifyEvent::Bind<&Thrower::Notify>(&thrower);
    comm.AfterOpen = TNotifyEvent::Bind<&Thrower::Open>(&thrower);
    OpenAndSettle();
    line.Receive("a");
    line.Receive("b");
    char out[2];
    ASSERT_TRUE(log.WaitUntil([&] { return comm.InQueue()->Count() == 2; }));
    EXPECT_EQ(comm.Read(out, 2), 2);
    comm.Close();
}

TEST_F(ScriptedPortTest, UnpluggedDeviceIsClosedCleanly)
{
    OpenAndSettle();
    const std::string data(3000, 'u');
    comm.Write(data.data(), 3000);
    line.Unplug();
    line.Receive("lost");
    comm.Close();
    EXPECT_FALSE(comm.Active());
    EXPECT_FALSE(line.IsOpen());
    EXPECT_EQ(ErrorCodeOf([&] { comm.Open(); }), ecOpenPort);
}

TEST_F(ScriptedPortTest, UnpluggedDeviceIsToldOnceAndOnlyWhenAsked)
{
    OpenAndSettle();
    line.Unplug();
    // Not asked for: the waits fail and are retried, and nothing is told. A notice would come
    // between one failed wait and the next, so after twenty any notice has been logged.
    constexpr std::uint32_t kRetries = 20;
    ASSERT_TRUE(line.WaitForFailedWaits(kRetries));
    EXPECT_EQ(log.NotifiedBits(), 0);
    // Asked for: told at the next retry, once, with the port still open.
    comm.fSetNotifyGone(true);
    ASSERT_TRUE(log.WaitForBits(EV_DEVICEGONE));
    ASSERT_TRUE(line.WaitForFailedWaits(line.FailedWaits() + kRetries));
    EXPECT_EQ(log.Notifications(), std::vector<int>{EV_DEVICEGONE});
    EXPECT_TRUE(comm.Active());
    comm.Close();
    EXPECT_EQ(log.Notifications(), (std::vector<int>{EV_DEVICEGONE, EV_MODEM_LINES}));
}

// Once per opening, not once per engine: a port that went, was opened again and goes again is
// told again (a program that waits for its adapter to come back hears of the next unplug).
TEST_F(ScriptedPortTest, UnpluggedAgainAfterReopeningIsToldAgain)
{
    comm.fSetNotifyGone(true);
    for (int opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE(opening);
        OpenAndSettle();
        line.Unplug();
        ASSERT_TRUE(log.WaitForBits(EV_DEVICEGONE));
        comm.Close();
        line.Replug();
    }
}

TEST_F(ScriptedPortTest, ReadThreadThatDoesNotStopGivesCode13)
{
    OpenAndSettle();
    comm.OnCommNotify = TCommNotifyEvent::Bind<&TestSupport::BlockingHandler::Notify>(&owner);
    line.Receive("x");
    owner.entered.get_future().wait();
    EXPECT_EQ(ErrorCodeOf([&] { comm.Close(); }), ecCloseReadThread);
    EXPECT_FALSE(comm.Active());
    EXPECT_TRUE(line.IsOpen());  // the thread may still use the device
    EXPECT_EQ(ErrorCodeOf([&] { comm.Open(); }), ecCloseReadThread);  // still there
    owner.release.set_value();
    comm.Open();  // the thread has left: the device was released and opens again
    EXPECT_TRUE(comm.Active());
}

TEST_F(ScriptedPortTest, WriteThreadThatDoesNotStopGivesCode14)
{
    OpenAndSettle();
    line.StallWrites(true);
    comm.Write("w", 1);
    ASSERT_TRUE(line.WaitForStalledWrite());
    comm.OnCommNotify = TCommNotifyEvent::Bind<&TestSupport::BlockingHandler::Notify>(&owner);
    line.Receive("r");
    owner.entered.get_future().wait();
    EXPECT_EQ(ErrorCodeOf([&] { comm.Close(); }), ecCloseWriteThread);  // 14 wins over 13
    owner.release.set_value();
    EXPECT_EQ(ErrorCodeOf([&] { comm.Close(); }), ecCloseWriteThread);
    line.StallWrites(false);
    comm.Close();
    EXPECT_FALSE(line.IsOpen());
}

TEST_F(ScriptedPortTest, DestructionWaitsForAThreadStillInTheEngine)
{
    auto owned = std::make_unique<TComm32>();
    owned->fSetPortName(u"/scripted/line");
    owned->Open();
    owned->OnCommNotify = TCommNotifyEvent::Bind<&TestSupport::BlockingHandler::Notify>(&owner);
    line.Receive("x");
    owner.entered.get_future().wait();
    owner.releaseAtClose = true;
    owned.reset();  // must not free what the blocked thread still uses
    EXPECT_EQ(owner.released.wait_for(std::chrono::seconds(0)), std::future_status::ready) << "Close's wait ran out";
    EXPECT_TRUE(owner.TornDown()) << "destroyed while the thread was still in the engine";
    EXPECT_FALSE(line.IsOpen());
}

}  // namespace
