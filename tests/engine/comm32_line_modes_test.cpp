// TComm32's line modes on the scripted device, where RTS is visible: RS-485 direction control by
// the driver's mode or by the write thread's RTS toggle, and low latency with a fake sysfs tree.
#include <gtest/gtest.h>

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
using Serial::TScriptedLine;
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

TEST_F(SoftwareToggleTest, DelaysWaitAroundTheSend)
{
    comm.fSetRs485Delays(30, 0);
    comm.Open();
    Send("abc");
    // RTS goes up before the bytes, which wait for the delay.
    EXPECT_TRUE(line.WaitForRts(true));
    EXPECT_EQ(line.Transmitted(3).size(), 3u);
    EXPECT_EQ(line.RtsAtWrites(), std::vector<bool>{true});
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
