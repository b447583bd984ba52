// TComm32 on a closed port: construction, settings, flow control, the line flags, the queues
// and the modem commands.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "comm/TOrvaneComm32.h"
#include "tests/support/ScriptedDevice.h"
#include "tests/support/TempDir.h"

using OrvaneComm32::EComm32Error;
using OrvaneComm32::TComm32;

// A fresh object describes COM2 and is closed, so it has no handle and the modem status is 0.
TEST(Comm32SettingsTest, NewObjectDescribesCom2WithDefaults)
{
    TComm32 comm;
    EXPECT_EQ(comm.PortNo(), 2);
    EXPECT_EQ(comm.PortName(), u"COM2");
    EXPECT_EQ(comm.fGetBaud(), 115200u);
    EXPECT_EQ(comm.fGetByteSize(), 8);
    EXPECT_EQ(comm.fGetParity(), 0);
    EXPECT_EQ(comm.fGetStopBits(), 0);
    EXPECT_EQ(comm.fGetFCtrl(), TComm32::fcNone);
    EXPECT_EQ(comm.fGetInBufSize(), 8192);
    EXPECT_EQ(comm.fGetOutBufSize(), 8192);
    EXPECT_EQ(comm.HwInSize(), 1200);
    EXPECT_EQ(comm.HwOutSize(), 1200);
    EXPECT_EQ(comm.AutoAnswer(), 0);
    EXPECT_FALSE(comm.Active());
    EXPECT_FALSE(comm.DataOnly());
    EXPECT_FALSE(comm.DisableWrite);
    EXPECT_EQ(comm.Handle(), nullptr);
    EXPECT_EQ(comm.ModemStatus(), 0u);
    // DTR and RTS are wanted on, but read false while closed.
    EXPECT_FALSE(comm.fGetDTR());
    EXPECT_FALSE(comm.fGetRTS());
}

// A name of the form com<n> is upper-cased and gives PortNo n. Any other name is kept as it stands
// with PortNo 0, and an empty name is ignored. fSetPort with a nonzero number rebuilds "COM<n>",
// while fSetPort(0) clears only the number and leaves the name.
TEST(Comm32SettingsTest, PortSelection)
{
    TComm32 comm;
    comm.fSetPortName(u"com5");
    EXPECT_EQ(comm.PortNo(), 5);
    EXPECT_EQ(comm.PortName(), u"COM5");
    comm.fSetPortName(u"ttyUSB0");
    EXPECT_EQ(comm.PortNo(), 0);
    EXPECT_EQ(comm.PortName(), u"ttyUSB0");
    comm.fSetPortName(u"");
    EXPECT_EQ(comm.PortName(), u"ttyUSB0");
    comm.fSetPort(7);
    EXPECT_EQ(comm.PortName(), u"COM7");
    comm.fSetPort(0);
    EXPECT_EQ(comm.PortNo(), 0);
    EXPECT_EQ(comm.PortName(), u"COM7");

}

// fcTranXonXoff reads back as fcXonXoff, and the plain integers 1 and 99 read back as fcNone.
TEST(Comm32SettingsTest, FlowControlReadsBackFromTheControlBlock)
{
    struct Case {
        int set;
        TComm32::TFlowControl readBack;
    } cases[] = {
        {TComm32::fcNone, TComm32::fcNone},     {TComm32::fcRtsCts, TComm32::fcRtsCts},
        {TComm32::fcXonXoff, TComm32::fcXonXoff}, {TComm32::fcTranXonXoff, TComm32::fcXonXoff},
        {TComm32::fcRtsCtsXonXoff, TComm32::fcRtsCtsXonXoff}, {1, TComm32::fcNone}, {99, TComm32::fcNone},
    };
    TComm32 comm;
    for (const auto& c : cases) {
        // Each case starts from fcRtsCtsXonXoff, so a case that reads back fcNone cannot pass on a
        // value left over from the case before it.
        comm.fSetFCtrl(TComm32::fcRtsCtsXonXoff);
        comm.fSetFCtrl(static_cast<TComm32::TFlowControl>(c.set));
        EXPECT_EQ(comm.fGetFCtrl(), c.readBack) << c.set;
    }
}

// Values no device takes are kept unchecked and reach the device as they are at the next Open.
TEST(Comm32SettingsTest, LineSettingsAreAppliedUncheckedAtOpen)
{
    // TScriptedLine answers at the path the port is named after and records the control block and
    // the buffer sizes that Open hands it.
    Serial::TScriptedLine line("/scripted/line");
    TComm32 comm;
    comm.fSetPortName(u"/scripted/line");
    comm.fSetBaud(31250);
    comm.fSetParity(4);
    comm.fSetByteSize(5);
    comm.fSetStopBits(1);
    comm.fSetHwBufSize(4096, 512);
    // fSetHwBufSize set both device sizes. This overrides only the input size, so setup sees 100
    // in and 512 out.
    comm.fSetHwInSize(100);
    // The auto-answer count reappears below as S0=3 in the init string.
    comm.fSetAAns(3);
    comm.Open();
    const Serial::DCB dcb = line.State();
    EXPECT_EQ(dcb.BaudRate, 31250u);
    EXPECT_EQ(dcb.Parity, 4);
    EXPECT_EQ(dcb.ByteSize, 5);
    EXPECT_EQ(dcb.StopBits, 1);
    EXPECT_EQ(line.SetupInSize(), 100u);
    EXPECT_EQ(line.SetupOutSize(), 512u);
    comm.Close();
    // After Close the out queue still accepts text. "ATE0&K0S0=3\r" is 12 bytes, and &K0 comes
    // from having no flow control.
    EXPECT_EQ(comm.InitModem(), 12);
    char out[16] = {};
    // Reading at most 15 bytes leaves the last array byte zero, so EXPECT_STREQ sees a terminated
    // string.
    comm.OutQueue()->Out(out, sizeof out - 1);
    EXPECT_STREQ(out, "ATE0&K0S0=3\r");
}

// EscapeCommFunction fails while the port is closed, and every line getter reads false even after
// DTR and RTS were asked for.
TEST(Comm32SettingsTest, EscapeFunctionsNeedAnOpenPort)
{
    TComm32 comm;
    EXPECT_FALSE(comm.EscapeCommFunction(OrvaneComm32::SETDTR));
    comm.fSetDTR(true);  // wanted for the next Open, but a closed port has no lines
    comm.fSetRTS(true);
    EXPECT_FALSE(comm.fGetDTR());
    EXPECT_FALSE(comm.fGetCTS());
    EXPECT_FALSE(comm.fGetDSR());
    EXPECT_FALSE(comm.fGetRING());
    EXPECT_FALSE(comm.fGetRLSD());
}

TEST(Comm32TransferTest, WriteQueuesUpToTheQueueRoom)
{
    TComm32 comm;
    std::string data(10000, 'x');
    // The 8192-byte out queue holds at most 8191 bytes. A closed port never drains it, so a second
    // Write finds no room.
    EXPECT_EQ(comm.Write(data.data(), 10000), 8191);
    EXPECT_EQ(comm.Write(data.data(), 1), 0);
    EXPECT_EQ(comm.OutQueue()->Count(), 8191);
}

// DisableWrite refuses Write, but Command still queues its 3 bytes.
TEST(Comm32TransferTest, DisableWriteStopsWriteButNotCommand)
{
    TComm32 comm;
    comm.DisableWrite = true;
    EXPECT_EQ(comm.Write("abc", 3), 0);
    EXPECT_EQ(comm.Command("AT\r"), 3);
    char out[8] = {};
    EXPECT_EQ(comm.OutQueue()->Out(out, 8), 3);
    EXPECT_STREQ(out, "AT\r");
}

TEST(Comm32TransferTest, ModemCommandsQueueTheirText)
{
    TComm32 comm;
    // ResetModem queues "ATZ\r", which is 4 bytes.
    EXPECT_EQ(comm.ResetModem(), 4);
    comm.fSetFCtrl(TComm32::fcRtsCts);
    comm.fSetAAns(2);
    // fcRtsCts gives &K3 and the auto-answer count 2 gives S0=2, which makes 12 bytes. One 31-byte
    // read then drains both commands.
    EXPECT_EQ(comm.InitModem(), 12);
    char out[32] = {};
    comm.OutQueue()->Out(out, sizeof out - 1);
    EXPECT_STREQ(out, "ATZ\rATE0&K3S0=2\r");

    // The queue was emptied by the read above, so only the new init line is read back.
    // fcTranXonXoff gives &K4, and S0 takes 255 in decimal.
    comm.fSetFCtrl(TComm32::fcTranXonXoff);
    comm.fSetAAns(255);
    comm.InitModem();
    std::memset(out, 0, sizeof out);
    comm.OutQueue()->Out(out, sizeof out - 1);
    EXPECT_STREQ(out, "ATE0&K4S0=255\r");
}

// On a closed port both purges leave the receive queue alone. The 5 bytes come out as 3, then 2,
// then 0.
TEST(Comm32TransferTest, ReadAndPurgeOnAClosedPortKeepTheReceiveQueue)
{
    TComm32 comm;
    comm.InQueue()->In("hello", 5);
    comm.PurgeRead(true);
    comm.PurgeWrite(true);
    char out[8] = {};
    EXPECT_EQ(comm.Read(out, 3), 3);
    EXPECT_EQ(std::string(out, 3), "hel");
    EXPECT_EQ(comm.Read(out, 8), 2);
    EXPECT_EQ(comm.Read(out, 8), 0);
}

// A closed port takes new queue sizes: 4096 holds 4095 and 100 holds 99.
TEST(Comm32TransferTest, QueueSizesChangeOnAClosedPort)
{
    TComm32 comm;
    comm.fSetInBufSize(4096);
    comm.fSetOutBufSize(100);
    std::string data(5000, 'y');
    EXPECT_EQ(comm.InQueue()->In(data.data(), 5000), 4095);
    EXPECT_EQ(comm.Write(data.data(), 200), 99);
}

// A path in an empty temporary directory cannot be opened. The error carries ecOpenPort and a
// message naming the path, and the object stays closed with no handle.
TEST(Comm32OpenTest, MissingDeviceRaisesCode4WithThePortPrefix)
{
    TestSupport::TempDir dir;
    TComm32 comm;
    comm.fSetPortName(Rtl::FromUtf8(dir.Path() + "/nothing"));
    try {
        comm.Open();
        FAIL() << "Open succeeded";
    } catch (const EComm32Error& e) {
        EXPECT_EQ(e.ErrorCode, OrvaneComm32::ecOpenPort);
        EXPECT_NE(Rtl::ToUtf8(e.Message).find(dir.Path() + "/nothing"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(comm.Active());
    EXPECT_EQ(comm.Handle(), nullptr);
    comm.Close();  // closed port: nothing to do, nothing raised
}
