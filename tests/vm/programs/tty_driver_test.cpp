// vm-tty-driver-test: a guest program of the kernel-driver stage (tests/vm/). The device layer's
// and the engine's tests where a pseudo-terminal stands in for a UART, run on the 8250 driver's
// port named by ORVANE_VM_PORT (ttyS1 of the emulated machine), whose far end on the host sends
// back every byte it gets: settings that read back as applied (data bits and parity too, which
// a pseudo-terminal keeps at 8 and none), a rate the UART cannot make refused, modem lines that
// are there and follow the escape functions, a close while the read thread waits, every byte
// value both ways.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "comm/TOrvaneComm32.h"
#include "platform/serial/SerialDevice.h"
#include "platform/serial/TtySettings.h"
#include "tests/support/CallbackLog.h"
#include "tests/support/LineBlock.h"

namespace {

using namespace Serial;

std::string PortPath()
{
    const char* port = std::getenv("ORVANE_VM_PORT");
    if (port == nullptr) {
        std::fprintf(stderr, "ORVANE_VM_PORT is not set: this program runs in the emulated machine only\n");
        std::abort();
    }
    return port;
}

constexpr auto& Block = TestSupport::LineBlock;

// The driver's own view of the port's modem lines: its line of /proc/tty/driver/serial.
std::string DriverLine()
{
    const std::string port = PortPath();
    const std::string index = port.substr(port.find_last_not_of("0123456789") + 1);
    std::ifstream in("/proc/tty/driver/serial");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(index + ":", 0) == 0) return line;
    }
    return {};
}

// Whether the driver shows the signal up ("RTS|CTS|DTR|DSR|CD" ends the line).
bool DriverShows(const std::string& signal)
{
    const std::string line = DriverLine();
    std::istringstream names(line.substr(line.find_last_of(' ') + 1));
    for (std::string name; std::getline(names, name, '|');) {
        if (name == signal) return true;
    }
    return false;
}

struct UartDeviceTest : ::testing::Test {
    std::unique_ptr<TSerialDevice> device{OpenDevice(PortPath())};
    Rtl::TEvent stop{true, false};

    void SetUp() override { ASSERT_NE(device, nullptr); }
};

// Read back from the driver through a descriptor of the test's own (the device answers
// GetCommState from the block it applied).
DCB DriverSettings()
{
    DCB now;
    const int fd = open(PortPath().c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
    EXPECT_GE(fd, 0);
    EXPECT_TRUE(ReadTtySettings(fd, now));
    close(fd);
    return now;
}

TEST_F(UartDeviceTest, ControlBlockReadsBackAsAppliedDataBitsAndParityToo)
{
    const DCB blocks[] = {
        Block(1200, 7, MARKPARITY, TWOSTOPBITS), Block(19200, 8, EVENPARITY, ONESTOPBIT),
        Block(57600, 5, ODDPARITY, ONE5STOPBITS), Block(115200, 6, SPACEPARITY, TWOSTOPBITS),
        Block(9600, 8, NOPARITY, ONESTOPBIT),
    };
    for (const DCB& dcb : blocks) {
        ASSERT_TRUE(device->SetCommState(dcb)) << dcb.BaudRate;
        const DCB now = DriverSettings();
        EXPECT_EQ(now.BaudRate, dcb.BaudRate);
        EXPECT_EQ(now.ByteSize, dcb.ByteSize) << dcb.BaudRate;
        EXPECT_EQ(now.Parity, dcb.Parity) << dcb.BaudRate;
        EXPECT_EQ(now.StopBits, dcb.StopBits) << dcb.BaudRate;
    }
}

TEST_F(UartDeviceTest, ARateTheUartCannotMakeIsRefusedAndChangesNothing)
{
    ASSERT_TRUE(device->SetCommState(Block(19200, 8, NOPARITY, ONESTOPBIT)));
    // 115200 / 4 = 28800 is the nearest the 8250's clock gives for 31250; 4000000 is above it.
    for (std::uint32_t baud : {31250u, 4000000u}) EXPECT_FALSE(device->SetCommState(Block(baud, 8, NOPARITY, ONESTOPBIT))) << baud;
    EXPECT_EQ(DriverSettings().BaudRate, 19200u);
}

// QEMU's UART holds CTS, DSR and DCD up for a pseudo-terminal backend; DTR and RTS are the
// driver's, set by the escape functions.
TEST_F(UartDeviceTest, ModemLinesAreThereAndFollowTheEscapeFunctions)
{
    std::uint32_t status = 0;
    ASSERT_TRUE(device->GetCommModemStatus(status));
    EXPECT_EQ(status & (MS_CTS_ON | MS_DSR_ON | MS_RLSD_ON), MS_CTS_ON | MS_DSR_ON | MS_RLSD_ON);
    for (const char* signal : {"DTR", "RTS"}) {
        const bool dtr = std::string(signal) == "DTR";
        ASSERT_TRUE(device->EscapeCommFunction(dtr ? CLRDTR : CLRRTS));
        EXPECT_FALSE(DriverShows(signal)) << DriverLine();
        ASSERT_TRUE(device->EscapeCommFunction(dtr ? SETDTR : SETRTS));
        EXPECT_TRUE(DriverShows(signal)) << DriverLine();
    }
    EXPECT_FALSE(device->EscapeCommFunction(77));
}

TEST_F(UartDeviceTest, WaitEndsOnStopWithNothingArriving)
{
    device->SetCommMask(EV_RXCHAR);
    std::uint32_t events = 1;
    const auto began = std::chrono::steady_clock::now();
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        stop.Set();
    });
    EXPECT_EQ(device->WaitCommEvent(events, stop), TWaitResult::Stopped);
    stopper.join();
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(2));
}

class UartEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        comm.fSetPortName(Rtl::FromUtf8(PortPath()));
        log.Attach(comm);
    }

    TestSupport::CallbackLog log;
    OrvaneComm32::TComm32 comm;
};

TEST_F(UartEngineTest, OpenReadsTheModemLinesAndTellsThem)
{
    comm.Open();
    EXPECT_EQ(comm.ModemStatus() & (MS_CTS_ON | MS_DSR_ON | MS_RLSD_ON), MS_CTS_ON | MS_DSR_ON | MS_RLSD_ON);
    EXPECT_TRUE(DriverShows("DTR")) << DriverLine();
    comm.Close();
    EXPECT_EQ(comm.ModemStatus(), 0u);
    EXPECT_EQ(log.Entries(), (std::vector<std::string>{"notify 0x38", "after open", "before close", "notify 0x38"}));
}

TEST_F(UartEngineTest, CloseWhileTheReadThreadWaitsIsPromptAndTheLineOpensAgain)
{
    for (int round = 0; round < 3; ++round) {
        comm.Open();
        const auto began = std::chrono::steady_clock::now();
        EXPECT_NO_THROW(comm.Close());
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(500));
        EXPECT_FALSE(comm.Active());
    }
}

TEST_F(UartEngineTest, EveryByteValueGoesOutAndComesBackUnchanged)
{
    comm.fSetBaud(115200);
    comm.Open();
    std::string data;
    for (int round = 0; round < 4; ++round) {
        for (int value = 0; value < 256; ++value) data += static_cast<char>(value);
    }
    ASSERT_EQ(comm.Write(data.data(), static_cast<long>(data.size())), static_cast<long>(data.size()));
    std::string got;
    EXPECT_TRUE(log.WaitUntil([&] {
        char buffer[2048];
        got.append(buffer, static_cast<std::size_t>(comm.Read(buffer, sizeof buffer)));
        return got.size() >= data.size();
    }, 20000)) << got.size() << " of " << data.size();
    EXPECT_EQ(got, data);
    EXPECT_TRUE(log.NotifiedBits() & OrvaneComm32::EV_RXCHAR);
}

}  // namespace
