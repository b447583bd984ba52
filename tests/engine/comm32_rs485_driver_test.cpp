// RS-485 on terminal devices, with the stand-in line driver preloaded
// (tests/support/RefusingLineDriver.cpp): each pseudo-terminal then has a mode that, as a UART
// driver's, outlives closing the device and makes no delay after sending, and a drain of its
// output that takes a while, as a USB adapter's driver still holding bytes.
// - The driver's mode: Open sets it and reports what the driver took; Close puts back the mode
//   it found, so that the next opening, by this program or another, does not go on switching
//   RTS.
// - The write thread's toggle: where the device cannot see its transmitter, the wait for it
//   waits for the driver to drain.
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

#include "comm/TOrvaneComm32.h"
#include "platform/rtl/UnicodeString.h"
#include "platform/serial/SerialDevice.h"
#include "tests/support/PtyPair.h"
#include "tests/support/TempDir.h"

namespace {

using OrvaneComm32::TComm32;
using TestSupport::PtyPair;

constexpr __u32 kRtsOnSend = SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND;
// How much longer the stand-in takes to drain.
constexpr double kDrainMs = 50;

// The test's own opening of the line, to read and set the driver's mode. An opening made before
// the engine's keeps working while the engine has the port (only later openers are kept out),
// and must end before the engine's does, or the port stays exclusive to the engine's opening.
class TestOpening {
public:
    explicit TestOpening(const PtyPair& pty) : fd_(open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC))
    {
        EXPECT_GE(fd_, 0) << pty.SlavePath();
    }
    ~TestOpening() { close(fd_); }
    TestOpening(const TestOpening&) = delete;
    TestOpening& operator=(const TestOpening&) = delete;

    // The mode; fails the test when the driver has none (the stand-in is not preloaded).
    serial_rs485 Mode() const
    {
        serial_rs485 mode{};
        EXPECT_EQ(ioctl(fd_, TIOCGRS485, &mode), 0) << "no RS-485 mode: is the stand-in line driver preloaded?";
        return mode;
    }
    void SetMode(serial_rs485 mode) const { EXPECT_EQ(ioctl(fd_, TIOCSRS485, &mode), 0); }

private:
    const int fd_;
};

class Rs485DriverTest : public ::testing::Test {
protected:
    void SetUp() override { comm.fSetPortName(Rtl::FromUtf8(pty.SlavePath())); }

    serial_rs485 ModeWhileClosed() const { return TestOpening(pty).Mode(); }

    PtyPair pty;
    TComm32 comm;
};

TEST_F(Rs485DriverTest, OpenSetsTheModeAndReportsWhatTheDriverTookCloseLeavesItAsFound)
{
    const struct {
        const char* found;
        serial_rs485 atOpen;  // what another program left
    } cases[] = {
        {"off", serial_rs485{}},
        {"on, RTS up after sending, terminated", serial_rs485{SER_RS485_ENABLED | SER_RS485_RTS_AFTER_SEND | SER_RS485_TERMINATE_BUS, 7, 0, {}}},
    };
    for (const auto& c : cases) {
        TestOpening(pty).SetMode(c.atOpen);
        comm.fSetRs485Delays(20, 30);
        comm.fSetRs485(true);
        std::optional<TestOpening> during(std::in_place, pty);
        comm.Open();
        EXPECT_TRUE(comm.Rs485ByDriver()) << c.found;
        EXPECT_EQ(comm.Rs485DelaysInForce().DelayBeforeMs, 20u) << c.found;
        EXPECT_EQ(comm.Rs485DelaysInForce().DelayAfterMs, 0u) << c.found;  // dropped by the driver
        const serial_rs485 open = during->Mode();
        during.reset();
        EXPECT_EQ(open.flags & (kRtsOnSend | SER_RS485_RTS_AFTER_SEND | SER_RS485_RX_DURING_TX), kRtsOnSend) << c.found;
        // The rest of the mode stays as found.
        EXPECT_EQ(open.flags & SER_RS485_TERMINATE_BUS, c.atOpen.flags & SER_RS485_TERMINATE_BUS) << c.found;
        EXPECT_EQ(open.delay_rts_before_send, 20u) << c.found;
        comm.Close();
        EXPECT_FALSE(comm.Rs485ByDriver());
        const serial_rs485 closed = ModeWhileClosed();
        EXPECT_EQ(closed.flags, c.atOpen.flags) << c.found;
        EXPECT_EQ(closed.delay_rts_before_send, c.atOpen.delay_rts_before_send) << c.found;
        EXPECT_EQ(closed.delay_rts_after_send, c.atOpen.delay_rts_after_send) << c.found;

        // An opening without RS-485 leaves the driver's mode alone.
        comm.fSetRs485(false);
        comm.Open();
        EXPECT_FALSE(comm.Rs485ByDriver());
        comm.Close();
        EXPECT_EQ(ModeWhileClosed().flags, c.atOpen.flags) << c.found;
    }
}

// A driver whose hardware switches RTS only the other way (down while sending) cannot serve the
// port: its mode is put back at once and the write thread switches RTS.
TEST_F(Rs485DriverTest, ADriverThatKeepsOnlyTheOtherPolarityIsLeftAsFound)
{
    TestOpening(pty).SetMode(serial_rs485{});
    TestSupport::ScopedEnv polarity{"ORVANE_STANDIN_RS485_RTS_AFTER_SEND", "1"};
    comm.fSetRs485Delays(20, 30);
    comm.fSetRs485(true);
    std::optional<TestOpening> during(std::in_place, pty);
    comm.Open();
    EXPECT_FALSE(comm.Rs485ByDriver());
    // The write thread's delays: those asked for.
    EXPECT_EQ(comm.Rs485DelaysInForce().DelayBeforeMs, 20u);
    EXPECT_EQ(comm.Rs485DelaysInForce().DelayAfterMs, 30u);
    EXPECT_EQ(during->Mode().flags, 0u);
    during.reset();
    comm.Close();
    EXPECT_EQ(ModeWhileClosed().flags, 0u);
}

// A pseudo-terminal has no line status to read; its driver hands the bytes on at once, so only
// a drain of the output tells that the stand-in has let them go. The wait for the transmitter
// waits for one begun after it, also when the device's helper has drained before.
TEST(UnseenTransmitterDeviceTest, WaitForTheTransmitterWaitsForADrainBegunAfterIt)
{
    PtyPair pty;
    std::unique_ptr<Serial::TSerialDevice> device{Serial::OpenDevice(pty.SlavePath())};
    ASSERT_NE(device, nullptr);
    EXPECT_FALSE(device->TellsTransmitterEmpty());
    Rtl::TEvent stop(true, false);
    for (int round = 1; round <= 2; ++round) {
        std::uint32_t done = 0;
        ASSERT_EQ(device->WriteFile("frame", 5, done, stop), Serial::TWaitResult::Done);
        const auto began = std::chrono::steady_clock::now();
        ASSERT_EQ(device->WaitTransmitted(stop), Serial::TWaitResult::Done);
        const std::chrono::duration<double, std::milli> waited = std::chrono::steady_clock::now() - began;
        EXPECT_GE(waited.count(), kDrainMs) << round;
        EXPECT_EQ(pty.Receive(5), "frame");
    }
}

}  // namespace
