// TComm32's line modes on the scripted device, where RTS is visible: RS-485 direction control by
// the driver's mode or by the write thread's RTS toggle, and low latency with a fake sysfs tree.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "comm/TOrvaneComm32.h"
#include "platform/rtl/UnicodeString.h"
#include "tests/support/ScriptedDevice.h"
#include "tests/support/TempDir.h"

namespace {

using namespace OrvaneComm32;
using Serial::TRs485Settings;
using Serial::TScriptedLine;
using TLineEvent = Serial::TScriptedLine::TLineEvent;
using Ms = std::chrono::duration<double, std::milli>;
using TestSupport::ScopedEnv;
using TestSupport::TempDir;

constexpr char kLinePath[] = "/scripted/ttyUSB9";
constexpr char kTimer[] = "sys/bus/usb-serial/devices/ttyUSB9/latency_timer";

class LineModesTest : public ::testing::Test {
protected:
    void SetUp() override { comm.fSetPortName(u"/scripted/ttyUSB9"); }

    void Send(const std::string& bytes) { ASSERT_EQ(comm.Write(bytes.data(), static_cast<long>(bytes.size())), static_cast<long>(bytes.size())); }

    TempDir dir;
    ScopedEnv sysfs{"ORVANECOMM_SYSFS_ROOT", dir.Path() + "/sys"};
    TScriptedLine line{kLinePath};
    TComm32 comm;
};

TEST_F(LineModesTest, WithoutRs485RtsFollowsItsFlagAndTheDriverModeIsLeftAlone)
{
    comm.Open();
    EXPECT_EQ(line.State().fRtsControl, Serial::RTS_CONTROL_ENABLE);
    EXPECT_TRUE(line.Rts());
    EXPECT_FALSE(line.Rs485().has_value());
    EXPECT_FALSE(comm.Rs485ByDriver());
    Send("abc");
    line.Transmitted(3);
    EXPECT_EQ(line.Escapes(), std::vector<std::uint32_t>{});

    // Switched on and off again: back to the flag's RTS.
    comm.fSetRs485(true);
    comm.fSetRs485(false);
    comm.Open();
    EXPECT_EQ(line.State().fRtsControl, Serial::RTS_CONTROL_ENABLE);
    EXPECT_TRUE(line.Rts());
}

TEST_F(LineModesTest, DriverWithRs485ModeSwitchesRtsItself)
{
    comm.fSetRs485Delays(2, 3);
    comm.fSetRs485(true);
    EXPECT_FALSE(line.IsOpen());
    comm.Open();
    ASSERT_TRUE(line.Rs485().has_value());
    EXPECT_EQ(line.Rs485()->DelayBeforeMs, 2u);
    EXPECT_EQ(line.Rs485()->DelayAfterMs, 3u);
    EXPECT_TRUE(comm.Rs485ByDriver());
    EXPECT_EQ(line.State().fRtsControl, Serial::RTS_CONTROL_TOGGLE);
    EXPECT_FALSE(line.Rts());
    Send("abc");
    line.Transmitted(3);
    comm.Close();
    // The write thread left RTS to the driver.
    EXPECT_EQ(line.Escapes(), std::vector<std::uint32_t>{});
}

// The driver keeps its RS-485 mode across openings, for every program that opens the port next:
// Close puts back the mode Open found. What is reported is what the driver took, which drops
// the delays it cannot make.
TEST_F(LineModesTest, DriverModeIsReportedAsTakenAndPutBackAtClose)
{
    line.Rs485LongestDelays({100, 0});  // a driver that makes no delay after sending
    comm.fSetRs485Delays(2, 3);
    comm.fSetRs485(true);
    comm.Open();
    EXPECT_TRUE(comm.Rs485ByDriver());
    EXPECT_EQ(comm.Rs485DelaysInForce().DelayBeforeMs, 2u);
    EXPECT_EQ(comm.Rs485DelaysInForce().DelayAfterMs, 0u);
    ASSERT_TRUE(line.Rs485().has_value());
    EXPECT_EQ(line.Rs485()->DelayAfterMs, 0u);
    // The delays asked for stay the setting.
    EXPECT_EQ(comm.Rs485DelayAfter(), 3u);
    comm.Close();
    EXPECT_FALSE(line.Rs485().has_value());
    EXPECT_FALSE(comm.Rs485ByDriver());
    EXPECT_EQ(comm.Rs485DelaysInForce().DelayBeforeMs, 0u);

    comm.fSetRs485(false);
    comm.Open();
    EXPECT_FALSE(line.Rs485().has_value());
    EXPECT_TRUE(line.Rts());
    comm.Close();

    // Without the driver's mode the write thread's delays are the ones asked for.
    line.Fail(TScriptedLine::stRs485);
    comm.fSetRs485(true);
    comm.Open();
    EXPECT_FALSE(comm.Rs485ByDriver());
    EXPECT_EQ(comm.Rs485DelaysInForce().DelayBeforeMs, 2u);
    EXPECT_EQ(comm.Rs485DelaysInForce().DelayAfterMs, 3u);
}

// A delay is 0 to 100 ms; the engine refuses any other with its error for a setting it cannot
// make, before it touches the port, and keeps the delays it had.
TEST_F(LineModesTest, Rs485DelaysAboveAHundredAreRefused)
{
    const struct {
        unsigned long before, after;
        bool taken;
    } cases[] = {
        {0, 0, true}, {100, 100, true}, {101, 0, false}, {0, 101, false}, {3000000000UL, 0, false}, {4294967301UL, 5, false},
        {0, ULONG_MAX, false},
    };
    for (const auto& c : cases) {
        comm.fSetRs485Delays(7, 8);
        comm.Open();
        try {
            comm.fSetRs485Delays(c.before, c.after);
            EXPECT_TRUE(c.taken) << c.before << "," << c.after << " was taken";
            EXPECT_FALSE(comm.Active());
        } catch (const EComm32Error& e) {
            EXPECT_FALSE(c.taken) << c.before << "," << c.after << " was refused";
            EXPECT_EQ(e.ErrorCode, ecSetCommState);
            EXPECT_TRUE(comm.Active());
        }
        EXPECT_EQ(comm.Rs485DelayBefore(), c.taken ? c.before : 7u) << c.before << "," << c.after;
        EXPECT_EQ(comm.Rs485DelayAfter(), c.taken ? c.after : 8u) << c.before << "," << c.after;
        comm.Close();
    }
}

class SoftwareToggleTest : public LineModesTest {
protected:
    void SetUp() override
    {
        LineModesTest::SetUp();
        line.Fail(TScriptedLine::stRs485);
        line.HoldTransmitter(true);
        comm.fSetRs485(true);
        comm.Open();
    }
};

TEST_F(SoftwareToggleTest, RtsIsUpWhileAChunkGoesAndDownOnceDrained)
{
    EXPECT_FALSE(comm.Rs485ByDriver());
    EXPECT_EQ(line.State().fRtsControl, Serial::RTS_CONTROL_TOGGLE);
    EXPECT_FALSE(line.Rts());
    for (int round = 1; round <= 2; ++round) {
        Send("request");
        EXPECT_EQ(line.Transmitted(7 * round).size(), 7u * round);
        // Written, not yet transmitted: RTS stays up.
        EXPECT_TRUE(line.Rts());
        EXPECT_FALSE(line.WaitForRts(false, 20));
        line.Drain();
        EXPECT_TRUE(line.WaitForRts(false));
    }
    EXPECT_EQ(line.RtsAtWrites(), (std::vector<bool>{true, true}));
    EXPECT_EQ(line.Escapes(), (std::vector<std::uint32_t>{SETRTS, CLRRTS, SETRTS, CLRRTS}));
    // Never down while the transmitter holds bytes.
    std::vector<TLineEvent::TKind> kinds;
    for (const TLineEvent& e : line.Timeline()) kinds.push_back(e.Kind);
    using enum TLineEvent::TKind;
    EXPECT_EQ(kinds, (std::vector<TLineEvent::TKind>{RtsDown, RtsUp, Written, Drained, RtsDown, RtsUp, Written, Drained, RtsDown}));
}

TEST_F(SoftwareToggleTest, RtsStaysUpAcrossTheChunksOfOneSend)
{
    const std::string frame(1300, 'x');
    Send(frame);
    for (std::size_t sent : {512u, 1024u, 1300u}) {
        EXPECT_EQ(line.Transmitted(sent).size(), sent);
        EXPECT_TRUE(line.Rts());
        line.Drain();
    }
    EXPECT_TRUE(line.WaitForRts(false));
    EXPECT_EQ(line.RtsAtWrites(), (std::vector<bool>{true, true, true}));
    EXPECT_EQ(line.Escapes(), (std::vector<std::uint32_t>{SETRTS, CLRRTS}));
}

TEST_F(SoftwareToggleTest, CloseEndsTheWaitForTheDrain)
{
    Send("abc");
    line.Transmitted(3);
    EXPECT_NO_THROW(comm.Close());
    EXPECT_FALSE(line.IsOpen());
}

// The time of the first event of a kind on the line at or after `from`; fails the test when
// there is none.
std::chrono::steady_clock::time_point FirstOf(const std::vector<TLineEvent>& timeline, TLineEvent::TKind kind,
                                              std::chrono::steady_clock::time_point from = {})
{
    for (const TLineEvent& e : timeline)
        if (e.Kind == kind && e.At >= from) return e.At;
    ADD_FAILURE() << "no event of kind " << kind << " on the line";
    return from;
}

TEST_F(SoftwareToggleTest, DelaysWaitAroundTheSend)
{
    constexpr int kBeforeMs = 30, kAfterMs = 40;
    comm.fSetRs485Delays(kBeforeMs, kAfterMs);
    comm.Open();
    Send("abc");
    EXPECT_EQ(line.Transmitted(3).size(), 3u);
    line.Drain();
    ASSERT_TRUE(line.WaitForRts(false));
    EXPECT_EQ(line.RtsAtWrites(), std::vector<bool>{true});
    // RTS up, the delay, the bytes; the drain, the delay, RTS down.
    const auto timeline = line.Timeline();
    const auto up = FirstOf(timeline, TLineEvent::RtsUp);
    const auto written = FirstOf(timeline, TLineEvent::Written, up);
    const auto drained = FirstOf(timeline, TLineEvent::Drained, written);
    const auto down = FirstOf(timeline, TLineEvent::RtsDown, drained);
    EXPECT_GE(Ms(written - up).count(), kBeforeMs);
    EXPECT_GE(Ms(down - drained).count(), kAfterMs);
}

// A line whose device cannot tell when its transmitter is empty (a USB adapter, a
// pseudo-terminal): the wait for the transmitter ends as soon as the driver has the bytes, and
// RTS is held until they have had their time on the wire, plus one character.
class UnseenTransmitterTest : public LineModesTest {
protected:
    void SetUp() override
    {
        LineModesTest::SetUp();
        line.Fail(TScriptedLine::stRs485);
        line.TellTransmitterEmpty(false);
        comm.fSetRs485(true);
    }
};

TEST_F(UnseenTransmitterTest, RtsIsHeldForTheFramesTimeOnTheWire)
{
    const struct {
        unsigned long baud;
        unsigned char parity;
        std::size_t bytes;
        double characterMs;  // start, data, parity and stop bits at that rate
    } cases[] = {
        {9600, Serial::NOPARITY, 10, 10 / 9.6},
        {9600, Serial::EVENPARITY, 64, 11 / 9.6},
        {19200, Serial::NOPARITY, 256, 10 / 19.2},
        {115200, Serial::NOPARITY, 1300, 10 / 115.2},  // three chunks, written one after another
    };
    for (const auto& c : cases) {
        comm.fSetBaud(c.baud);
        comm.fSetParity(c.parity);
        comm.Open();
        const std::size_t before = line.Transmitted().size();
        const std::size_t eventsBefore = line.Timeline().size();
        Send(std::string(c.bytes, 'x'));
        EXPECT_EQ(line.Transmitted(before + c.bytes).size(), before + c.bytes);
        ASSERT_TRUE(line.WaitForRts(false)) << c.baud;
        const auto timeline = line.Timeline();
        const std::vector<TLineEvent> send(timeline.begin() + static_cast<long>(eventsBefore), timeline.end());
        const auto written = FirstOf(send, TLineEvent::Written);
        const auto down = FirstOf(send, TLineEvent::RtsDown, written);
        // The first byte went no sooner than the write; the last leaves the wire bytes
        // characters later, and one character more is waited.
        EXPECT_GE(Ms(down - written).count(), (c.bytes + 1) * c.characterMs) << c.baud << " baud, " << c.bytes << " bytes";
        comm.Close();
    }
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST_F(LineModesTest, LowLatencyAsksTheDriverAndSetsTheLatencyTimer)
{
    enum Timer { None, Writable, NotWritable };
    const struct {
        Timer timer;
        bool driverRefuses;
        const char* note;  // part of the note; null: no note
    } cases[] = {
        {Writable, false, nullptr},
        {Writable, true, nullptr},
        {None, false, nullptr},
        {None, true, "has no low-latency setting"},
        {NotWritable, false, "latency_timer could not be set to 1 ms (it needs root or a udev rule)"},
    };
    for (const auto& c : cases) {
        TempDir sys;
        ScopedEnv root{"ORVANECOMM_SYSFS_ROOT", sys.Path() + "/sys"};
        const std::string timer = c.timer == Writable      ? sys.WriteFile(kTimer, "16\n")
                                  : c.timer == NotWritable ? sys.MakeDir(kTimer)
                                                           : std::string();
        line.Fail(TScriptedLine::stLowLatency, c.driverRefuses);
        comm.fSetLowLatency(true);
        ASSERT_NO_THROW(comm.Open());
        EXPECT_TRUE(comm.Active());
        EXPECT_EQ(line.LowLatency(), !c.driverRefuses);
        if (c.timer == Writable) {
            EXPECT_EQ(ReadAll(timer), "1\n");
        }
        const std::string note = Rtl::ToUtf8(comm.LowLatencyNote());
        if (c.note == nullptr) {
            EXPECT_EQ(note, "") << c.timer << c.driverRefuses;
        } else {
            EXPECT_NE(note.find(c.note), std::string::npos) << note;
        }
        comm.Close();
    }
    // Off: nothing asked, nothing noted.
    TempDir sys;
    ScopedEnv root{"ORVANECOMM_SYSFS_ROOT", sys.Path() + "/sys"};
    const std::string timer = sys.WriteFile(kTimer, "16\n");
    comm.fSetLowLatency(false);
    comm.Open();
    EXPECT_EQ(ReadAll(timer), "16\n");
    EXPECT_EQ(Rtl::ToUtf8(comm.LowLatencyNote()), "");
}

}  // namespace
