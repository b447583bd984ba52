// The device layer on its own: the terminal device over pseudo-terminal pairs (settings,
// events, exclusive use, a line that goes away) and the helper thread that a signal wakes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <thread>

#include "platform/serial/DevicePaths.h"
#include "platform/serial/InterruptibleThread.h"
#include "platform/serial/SerialDevice.h"
#include "platform/serial/TtySettings.h"
#include "tests/support/LineBlock.h"
#include "tests/support/PtyPair.h"
#include "tests/support/TempDir.h"

namespace {

using namespace Serial;

struct PtyDeviceTest : ::testing::Test {
    TestSupport::PtyPair pty;
    std::unique_ptr<TSerialDevice> device{OpenDevice(pty.SlavePath())};
    Rtl::TEvent stop{true, false};

    void SetUp() override { ASSERT_NE(device, nullptr); }
};

constexpr auto& Block = TestSupport::LineBlock;

// The code of a rate without a Bxxx constant of its own (the kernel's BOTHER).
constexpr speed_t kOtherRate = CBAUDEX;

// On the terminal itself. A pseudo-terminal keeps 8 data bits and no parity whatever is asked,
// so those two are not looked at here. It also keeps the rate as it is given: a program that
// reads the speed the classic way (stty, another serial library) finds the rate's own code.
TEST(TtySettingsTest, RateStopBitsAndFlowControlReachTheTerminal)
{
    TestSupport::PtyPair pty;
    const int fd = open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    struct Case {
        DCB dcb;
        bool rtsCts, xonXoff;
        speed_t classicCode;
    } cases[] = {
        {Block(115200, 8, NOPARITY, ONESTOPBIT), false, false, B115200},
        {Block(31250, 7, MARKPARITY, TWOSTOPBITS), true, false, kOtherRate},
        {Block(250000, 5, SPACEPARITY, ONE5STOPBITS), false, true, kOtherRate},
        {Block(1200, 6, ODDPARITY, TWOSTOPBITS), true, true, B1200},
        {Block(9600, 8, EVENPARITY, ONESTOPBIT), false, false, B9600},
    };
    for (auto& c : cases) {
        c.dcb.fOutxCtsFlow = c.rtsCts;
        c.dcb.fRtsControl = c.rtsCts ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
        c.dcb.fOutX = c.dcb.fInX = c.xonXoff;
        c.dcb.XonChar = 0x01;
        c.dcb.XoffChar = 0x02;
        ASSERT_TRUE(ApplyTtySettings(fd, c.dcb)) << c.dcb.BaudRate;
        DCB now;
        ASSERT_TRUE(ReadTtySettings(fd, now));
        EXPECT_EQ(now.BaudRate, c.dcb.BaudRate);
        EXPECT_EQ(now.StopBits != ONESTOPBIT, c.dcb.StopBits != ONESTOPBIT) << c.dcb.BaudRate;
        EXPECT_EQ(now.fOutxCtsFlow, c.dcb.fOutxCtsFlow);
        EXPECT_EQ(now.fOutX, c.dcb.fOutX);
        EXPECT_EQ(now.fInX, c.dcb.fInX);
        EXPECT_EQ(now.XonChar, 0x01);
        EXPECT_EQ(now.XoffChar, 0x02);
        termios classic;
        ASSERT_EQ(tcgetattr(fd, &classic), 0);
        EXPECT_EQ(cfgetospeed(&classic), c.classicCode) << c.dcb.BaudRate;
        EXPECT_EQ(cfgetispeed(&classic), c.classicCode) << c.dcb.BaudRate;
    }
    close(fd);
}

TEST_F(PtyDeviceTest, ControlBlockReadsBackAsApplied)
{
    DCB dcb = Block(31250, 7, MARKPARITY, TWOSTOPBITS);
    dcb.EvtChar = 'e';
    ASSERT_TRUE(device->SetCommState(dcb));
    DCB now;
    ASSERT_TRUE(device->GetCommState(now));
    EXPECT_EQ(now.BaudRate, 31250u);
    EXPECT_EQ(now.ByteSize, 7);
    EXPECT_EQ(now.Parity, MARKPARITY);
    EXPECT_EQ(now.EvtChar, 'e');
}

TEST_F(PtyDeviceTest, ValuesOutOfRangeAreRefusedAndChangeNothing)
{
    ASSERT_TRUE(device->SetCommState(Block(9600, 8, NOPARITY, ONESTOPBIT)));
    const DCB refused[] = {
        Block(0, 8, NOPARITY, ONESTOPBIT),    Block(9600, 4, NOPARITY, ONESTOPBIT),
        Block(9600, 9, NOPARITY, ONESTOPBIT), Block(9600, 8, 5, ONESTOPBIT),
        Block(9600, 8, NOPARITY, 3),          Block(9600, 8, NOPARITY, ONE5STOPBITS),
        Block(9600, 5, NOPARITY, TWOSTOPBITS),
    };
    for (const DCB& dcb : refused) EXPECT_FALSE(device->SetCommState(dcb)) << int(dcb.ByteSize) << " " << int(dcb.StopBits);
    DCB now;
    ASSERT_TRUE(device->GetCommState(now));
    EXPECT_EQ(now.BaudRate, 9600u);
    EXPECT_EQ(now.ByteSize, 8);
}

TEST_F(PtyDeviceTest, ReceivedBytesAreCountedAndReadWithoutWaiting)
{
    device->SetCommMask(EV_RXCHAR | EV_RXFLAG);
    pty.Send("abc");
    std::uint32_t events = 0;
    ASSERT_EQ(device->WaitCommEvent(events, stop), TWaitResult::Done);
    EXPECT_EQ(events, EV_RXCHAR);
    std::uint32_t errors;
    COMSTAT stat;
    ASSERT_TRUE(device->ClearCommError(errors, &stat));
    EXPECT_EQ(stat.cbInQue, 3u);
    char buffer[8];
    std::uint32_t done;
    ASSERT_EQ(device->ReadFile(buffer, 2, done, stop), TWaitResult::Done);
    EXPECT_EQ(std::string(buffer, done), "ab");
    ASSERT_EQ(device->ReadFile(buffer, 8, done, stop), TWaitResult::Done);
    EXPECT_EQ(std::string(buffer, done), "c");
}

TEST_F(PtyDeviceTest, EventCharacterArrivesWithItsBytes)
{
    DCB dcb = Block(9600, 8, NOPARITY, ONESTOPBIT);
    dcb.EvtChar = '\n';
    ASSERT_TRUE(device->SetCommState(dcb));
    device->SetCommMask(EV_RXCHAR | EV_RXFLAG);
    pty.Send("line\n");
    std::uint32_t events = 0;
    ASSERT_EQ(device->WaitCommEvent(events, stop), TWaitResult::Done);
    EXPECT_EQ(events, EV_RXCHAR | EV_RXFLAG);
}

TEST_F(PtyDeviceTest, WriteIsFollowedByTransmitterEmpty)
{
    device->SetCommMask(EV_TXEMPTY);
    std::uint32_t done = 0;
    ASSERT_EQ(device->WriteFile("hello", 5, done, stop), TWaitResult::Done);
    EXPECT_EQ(done, 5u);
    std::uint32_t events = 0;
    ASSERT_EQ(device->WaitCommEvent(events, stop), TWaitResult::Done);
    EXPECT_EQ(events, EV_TXEMPTY);
    EXPECT_EQ(pty.Receive(5), "hello");
}

// A pseudo-terminal has neither an RS-485 mode nor a low-latency flag nor a line status: the
// engine falls back to its own RTS toggle, which waits for the written bytes to have been
// drained and, the transmitter being out of sight, for their time on the wire.
TEST_F(PtyDeviceTest, HasNoDriverModesButTellsWhenAllIsTransmitted)
{
    TRs485Settings taken;
    EXPECT_FALSE(device->SetRs485(TRs485Settings{1, 1}, taken));
    EXPECT_FALSE(device->SetLowLatency());
    EXPECT_FALSE(device->TellsTransmitterEmpty());
    std::uint32_t done = 0;
    ASSERT_EQ(device->WriteFile("hello", 5, done, stop), TWaitResult::Done);
    EXPECT_EQ(pty.Receive(5), "hello");
    EXPECT_EQ(device->WaitTransmitted(stop), TWaitResult::Done);
    pty.CloseMaster();
    EXPECT_EQ(device->WriteFile("x", 1, done, stop), TWaitResult::Failed);
    EXPECT_EQ(device->WaitTransmitted(stop), TWaitResult::Failed);
}

TEST_F(PtyDeviceTest, WaitEndsOnMaskChangeAndOnStop)
{
    device->SetCommMask(EV_RXCHAR);
    Rtl::TEvent returned(true, false);
    // A change made before the wait began does not end it: change again until it has ended.
    std::thread changer([&] {
        do {
            device->SetCommMask(EV_RXCHAR | EV_ERR);
        } while (!returned.Wait(1));
    });
    std::uint32_t events = 1;
    EXPECT_EQ(device->WaitCommEvent(events, stop), TWaitResult::Done);
    returned.Set();
    changer.join();
    EXPECT_EQ(events, 0u);

    stop.Set();
    EXPECT_EQ(device->WaitCommEvent(events, stop), TWaitResult::Stopped);
    char c;
    std::uint32_t done;
    EXPECT_EQ(device->ReadFile(&c, 1, done, stop), TWaitResult::Stopped);
}

TEST_F(PtyDeviceTest, WaitFailsOnceTheLineIsGone)
{
    device->SetCommMask(EV_RXCHAR);
    pty.CloseMaster();
    std::uint32_t events;
    EXPECT_EQ(device->WaitCommEvent(events, stop), TWaitResult::Failed);
    std::uint32_t done;
    EXPECT_EQ(device->WriteFile("x", 1, done, stop), TWaitResult::Failed);
}

TEST_F(PtyDeviceTest, PseudoTerminalHasNoModemLines)
{
    std::uint32_t status;
    EXPECT_FALSE(device->GetCommModemStatus(status));
    EXPECT_FALSE(device->EscapeCommFunction(SETDTR));
    EXPECT_FALSE(device->EscapeCommFunction(77));
    // Setting a control block still works: the lines are simply not there.
    EXPECT_TRUE(device->SetCommState(Block(9600, 8, NOPARITY, ONESTOPBIT)));
}

// Exclusive while open, and no more once closed: a pseudo-terminal's line keeps its state past
// its last close while the far end is open, so a mode left set would refuse every later opener
// but root (the next run of a program on kestrion-slave's pseudo-terminal, say).
TEST(SerialDeviceTest, ExclusiveWhileOpenOnly)
{
    TestSupport::PtyPair pty;
    // Opened before the device, so not kept out by it.
    const int fd = open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const auto exclusive = [fd] {
        int on = -1;
        EXPECT_EQ(ioctl(fd, TIOCGEXCL, &on), 0);
        return on;
    };
    std::unique_ptr<TSerialDevice> device{OpenDevice(pty.SlavePath())};
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(exclusive(), 1);
    device.reset();
    EXPECT_EQ(exclusive(), 0);
    close(fd);
}

// A port opens with nothing received, as a real one does: a pseudo-terminal keeps what came
// while its last program (another than ours) had it open and did not read, which would greet the
// next program as the start of its reply.
TEST(SerialDeviceTest, OpensWithNothingReceived)
{
    TestSupport::PtyPair pty;
    const int earlier = open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(earlier, 0);
    termios raw;
    ASSERT_EQ(tcgetattr(earlier, &raw), 0);
    cfmakeraw(&raw);
    ASSERT_EQ(tcsetattr(earlier, TCSANOW, &raw), 0);
    pty.Send("stale");
    pollfd ready{earlier, POLLIN, 0};
    ASSERT_EQ(poll(&ready, 1, 5000), 1);
    close(earlier);

    const std::unique_ptr<TSerialDevice> device{OpenDevice(pty.SlavePath())};
    ASSERT_NE(device, nullptr);
    std::uint32_t events = 0, errors = 0, done = 0;
    COMSTAT stat;
    ASSERT_TRUE(device->ClearCommError(errors, &stat));
    EXPECT_EQ(stat.cbInQue, 0u);
    device->SetCommMask(EV_RXCHAR);
    pty.Send("new");
    Rtl::TEvent stop{true, false};
    ASSERT_EQ(device->WaitCommEvent(events, stop), TWaitResult::Done);
    char buffer[16];
    ASSERT_EQ(device->ReadFile(buffer, sizeof buffer, done, stop), TWaitResult::Done);
    EXPECT_EQ(std::string(buffer, done), "new");
}

TEST(SerialDeviceTest, OpenFailsForWhatIsNoTerminal)
{
    EXPECT_EQ(OpenDevice("/nonexistent/device"), nullptr);
    EXPECT_EQ(OpenDevice("/dev/null"), nullptr);
}

// Which path a port name opens. An entry of the device directory is the port whatever it is -
// a link whose target has gone (an adapter pulled out behind COM5) must not turn into
// /dev/ttyS4, another device. A COM name with no entry falls back to /dev/ttyS<n-1> only where
// no device directory was given: in a directory the user chose, a name it lacks does not exist.
TEST(DevicePathsTest, AnEntryOfTheDeviceDirectoryIsThePortEvenWhenItLeadsNowhere)
{
    TestSupport::PtyPair pty;
    TestSupport::TempDir dir;
    dir.Symlink(pty.SlavePath(), "COM1");
    dir.Symlink(dir.Path() + "/unplugged", "COM5");
    dir.WriteFile("COM6", "");
    dir.Symlink(dir.Path() + "/unplugged", "ttyGone");
    const struct {
        const char16_t* name;
        bool directoryGiven;
        std::string path;
    } cases[] = {
        {u"COM1", true, dir.Path() + "/COM1"},        // a link to a terminal
        {u"COM5", true, dir.Path() + "/COM5"},        // a link whose target is gone
        {u"COM6", true, dir.Path() + "/COM6"},        // a plain file
        {u"ttyGone", true, dir.Path() + "/ttyGone"},  // not a COM name, dangling
        {u"COM9", true, dir.Path() + "/COM9"},        // no entry in the given directory: not there
        {u"COM10", true, dir.Path() + "/COM10"},
        {u"ttyNone", true, dir.Path() + "/ttyNone"},  // no entry, no COM name: fails to open
        {u"/elsewhere/COM5", true, "/elsewhere/COM5"},
        {u"COM9", false, "/dev/ttyS8"},  // no directory given: the usual place
        {u"COM10", false, "/dev/ttyS9"},
        {u"/elsewhere/COM5", false, "/elsewhere/COM5"},
    };
    for (const auto& c : cases) {
        const TestSupport::ScopedEnv deviceDir("ORVANECOMM_DEVICE_DIR", c.directoryGiven ? dir.Path() : "");
        EXPECT_EQ(DevicePathFor(c.name), c.path) << Rtl::ToUtf8(c.name) << (c.directoryGiven ? " in a given directory" : "");
    }
    for (const char* name : {"COM5", "COM6", "ttyGone"}) {
        EXPECT_EQ(OpenDevice(dir.Path() + "/" + name), nullptr) << name;
    }
}

TEST(InterruptibleThreadTest, StopInterruptsACallNoDescriptorWakes)
{
    TInterruptibleThread helper;
    std::atomic<bool> blocking{false};
    std::atomic<int> interrupted{0};
    struct Context {
        std::atomic<bool>& blocking;
        std::atomic<int>& interrupted;
    } context{blocking, interrupted};
    ASSERT_TRUE(helper.Start(
        [](void* p) {
            auto& c = *static_cast<Context*>(p);
            c.blocking.store(true);
            c.blocking.notify_one();
            pause();  // returns only when a signal arrives
            c.interrupted.fetch_add(1);
        },
        &context));
    blocking.wait(false);
    helper.Stop();  // a signal sent just before pause() is lost; Stop() sends it again
    EXPECT_GE(interrupted.load(), 1);
}

}  // namespace
