// The comm device component on a pseudo-terminal: Active and UsePackage, reading and writing
// bytes and packages, and the events on the owner's thread or at once.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "comm/OvCommDevice.h"
#include "tests/support/ScriptedDevice.h"
#include "tests/support/DeviceOwner.h"
#include "tests/support/PtyPair.h"

using OrvaneComm32::TOvCommDevice;
using Device = OrvaneComm32::TOvCustomCommDevice;
using Kind = TestSupport::DeviceOwner::Kind;
using Rtl::TNotifyEvent;
using Rtl::TObject;

namespace {

constexpr int kModemLines = OrvaneComm32::EV_MODEM_LINES;  // 0x38, at every open and close

std::string Framed(const std::string& payload)
{
    return "\xEB" + payload + "\xEE";
}

class CommDeviceTest : public ::testing::Test {
protected:
    CommDeviceTest() : device(new TOvCommDevice(&owner))
    {
        device->fSetPortName(Rtl::FromUtf8(pty.SlavePath()));
        owner.Bind(*device);
    }

    // Packages framed by head and tail, as the far end sends them.
    void UseFramedPackages()
    {
        device->fSetPkgType(OrvaneComm32::cptFrameHeadTail);
        device->fSetUsePackage(true);
    }

    // Pumps until OnPackage has come and the OnCommNotify that follows it.
    bool PackageAnnounced()
    {
        return owner.PumpUntil([&] {
            const auto events = owner.Events();
            for (size_t i = 0; i + 1 < events.size(); ++i) {
                if (events[i].What == Kind::Package) return true;
            }
            return false;
        });
    }

    // Waits until the package layer holds a package of that length.
    bool PackageWaits(unsigned long length)
    {
        return owner.PumpUntil([&] { return device->ReadPackage(nullptr, 0) == length; });
    }

    TestSupport::PtyPair pty;
    TestSupport::DeviceOwner owner;
    TOvCommDevice* device;  // owned by owner
};

}  // namespace

TEST_F(CommDeviceTest, SyncEventsDeliverOnTheOwnersThreadInPostingOrder)
{
    UseFramedPackages();
    device->fSetActive(true);
    // Only AfterOpen has run: the modem-line notification waits for the owner's loop.
    EXPECT_EQ(owner.Summary(), "A");
    ASSERT_TRUE(owner.PumpUntilEvent(Kind::CommNotify, kModemLines));
    EXPECT_EQ(owner.Summary(), "A C0x38");  // the package layer was not active yet

    owner.Clear();
    pty.Send(Framed("\x01\x02\x03"));
    // For the engine event that completed the frame: OnPackage first, then OnCommNotify.
    ASSERT_TRUE(PackageAnnounced()) << owner.Summary();
    const auto events = owner.Events();
    size_t p = 0;
    while (events[p].What != Kind::Package) ++p;
    EXPECT_EQ(events[p].NotifyType & 1, 1);
    EXPECT_EQ(events[p + 1].What, Kind::CommNotify);
    EXPECT_NE(events[p + 1].NotifyType & OrvaneComm32::EV_RXCHAR, 0);
    for (const auto& e : events) {
        EXPECT_EQ(e.Sender, device);
        EXPECT_EQ(e.Thread, std::this_thread::get_id());
    }
    unsigned char payload[8] = {};
    EXPECT_EQ(device->ReadPackage(payload, sizeof payload), 3u);
    EXPECT_EQ(std::memcmp(payload, "\x01\x02\x03", 3), 0);
}

TEST_F(CommDeviceTest, WithoutSyncEventsHandlersRunAtOnceOnTheEnginesThreads)
{
    device->fSetSyncEvents(false);
    UseFramedPackages();
    device->fSetActive(true);
    // The open's notification ran inside the write to Active, on this thread.
    EXPECT_EQ(owner.Summary(), "C0x38 A");
    EXPECT_EQ(owner.Events()[0].Thread, std::this_thread::get_id());

    owner.Clear();
    pty.Send(Framed("abc"));
    const auto queue = Vcl::TMessageQueue::ForCurrentThread();
    ASSERT_TRUE(owner.PumpUntilEvent(Kind::Package, 1));
    for (const auto& e : owner.Events()) {
        EXPECT_EQ(e.Sender, device);
        EXPECT_NE(e.Thread, std::this_thread::get_id());  // the engine's read thread
    }
    EXPECT_EQ(queue->Count(), 0u);  // nothing was posted
}

TEST_F(CommDeviceTest, SilenceModeAnnouncesThePackageAfterTheBytes)
{
    device->fSetPkgInterval(20);
    device->fSetUsePackage(true);  // cptFrameTimeout is the default
    device->fSetActive(true);
    ASSERT_TRUE(owner.PumpUntilEvent(Kind::CommNotify, kModemLines));
    owner.Clear();
    pty.Send("reply");
    ASSERT_TRUE(owner.PumpUntilEvent(Kind::Package, 1));
    const auto events = owner.Events();
    ASSERT_GE(events.size(), 2u) << owner.Summary();
    EXPECT_EQ(events.front().What, Kind::CommNotify);
    EXPECT_NE(events.front().NotifyType & OrvaneComm32::EV_RXCHAR, 0);
    char buffer[16];
    EXPECT_EQ(device->Read(buffer, sizeof buffer), 5);  // Read takes packages with UsePackage
    EXPECT_EQ(std::string(buffer, 5), "reply");
}

TEST_F(CommDeviceTest, OpenAndCloseRunInOrderAndCloseDiscardsUnreadPackages)
{
    UseFramedPackages();
    device->fSetActive(true);
    EXPECT_TRUE(device->fGetActive());
    pty.Send(Framed("one"));
    ASSERT_TRUE(PackageAnnounced());
    ASSERT_EQ(device->ReadPackage(nullptr, 0), 3u);

    owner.Clear();
    device->fSetActive(false);
    EXPECT_FALSE(device->fGetActive());
    EXPECT_EQ(device->ReadPackage(nullptr, 0), 0u);  // inactive
    ASSERT_TRUE(owner.PumpUntilEvent(Kind::CommNotify, kModemLines));
    // The package layer was still active when the engine raised its close notification.
    EXPECT_EQ(owner.Summary(), "B P0x38 C0x38");

    device->fSetActive(true);  // the packages are gone
    EXPECT_EQ(device->ReadPackage(nullptr, 0), 0u);
}

TEST_F(CommDeviceTest, ThePackageLayerStartsAfterAfterOpen)
{
    UseFramedPackages();
    unsigned long readInside = 99, writtenInside = 99;
    owner.OnAfterOpen = [&] {
        readInside = device->ReadPackage(nullptr, 0);
        writtenInside = device->WritePackage("x", 1);
    };
    device->fSetActive(true);
    EXPECT_EQ(readInside, 0u);
    EXPECT_EQ(writtenInside, 0u);
    EXPECT_EQ(device->WritePackage("x", 1), 1u);
    EXPECT_EQ(pty.Receive(3), Framed("x"));
}

TEST_F(CommDeviceTest, ActiveAndUsePackageInEveryOrder)
{
    // UsePackage first, then Active: the port opens and the package layer starts.
    UseFramedPackages();
    EXPECT_FALSE(device->fGetActive());
    device->fSetActive(true);
    EXPECT_TRUE(device->fGetActive());
    EXPECT_EQ(device->WritePackage("a", 1), 1u);
    EXPECT_EQ(pty.Receive(3), Framed("a"));

    // UsePackage off while open: the package layer stops, the port stays open for bytes.
    pty.Send(Framed("lost"));
    ASSERT_TRUE(PackageWaits(4));
    device->fSetUsePackage(false);
    EXPECT_TRUE(device->fGetActive());
    EXPECT_TRUE(device->Engine()->Active());
    EXPECT_EQ(device->ReadPackage(nullptr, 0), 0u);
    EXPECT_EQ(device->Write("raw", 3), 3);  // bytes, unframed
    EXPECT_EQ(pty.Receive(3), "raw");

    // UsePackage on while open: the package layer starts with empty queues.
    device->fSetUsePackage(true);
    EXPECT_TRUE(device->fGetActive());
    EXPECT_EQ(device->ReadPackage(nullptr, 0), 0u);
    pty.Send(Framed("new"));
    ASSERT_TRUE(PackageWaits(3));

    // Active off, then UsePackage off while closed, then Active on: bytes only.
    device->fSetActive(false);
    device->fSetUsePackage(false);
    EXPECT_FALSE(device->fGetActive());
    device->fSetActive(true);
    EXPECT_TRUE(device->fGetActive());
    EXPECT_EQ(device->WritePackage("a", 1), 0u);

    // Active on, then UsePackage on: the same as the other way round.
    device->fSetUsePackage(true);
    EXPECT_TRUE(device->fGetActive());
    EXPECT_EQ(device->WritePackage("b", 1), 1u);
    EXPECT_EQ(pty.Receive(3), Framed("b"));
}

// Writing any of these while the port is open closes it and leaves it closed, with the package
// layer as it was; writing Active then opens it again without a reset. (A pseudo-terminal keeps
// 8 data bits without parity, so those settings are written with the values they have.)
TEST_F(CommDeviceTest, SettingsThatCloseThePortKeepThePackageLayer)
{
    const std::string path = pty.SlavePath();
    struct Case {
        const char* what;
        std::function<void()> write;
        bool closes;
    } cases[] = {
        {"Baud", [&] { device->fSetBaud(Device::br9600); }, true},
        {"Parity", [&] { device->fSetParity(Device::ptNoParity); }, true},
        {"ByteSize", [&] { device->fSetByteSize(8); }, true},
        {"StopBits", [&] { device->fSetStopBits(Device::sbTwoStopBit); }, true},
        {"FlowControl", [&] { device->fSetFlCtrl(Device::fcXonXoff); }, true},
        {"DataOnly", [&] { device->fSetDataOnly(true); }, true},
        {"HwInSize", [&] { device->fSetHwInSize(2048); }, true},
        {"HwOutSize", [&] { device->fSetHwOutSize(2048); }, true},
        {"PortName", [&] { device->fSetPortName(Rtl::FromUtf8(path)); }, true},
        {"AutoAnswer", [&] { device->fSetAutAns(3); }, false},
        {"SyncEvents", [&] { device->fSetSyncEvents(true); }, false},
    };
    UseFramedPackages();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        device->fSetActive(true);
        pty.Send(Framed(c.what));
        ASSERT_TRUE(PackageWaits(std::strlen(c.what)));
        owner.Clear();
        c.write();
        EXPECT_EQ(device->Engine()->Active(), !c.closes);
        EXPECT_EQ(device->fGetActive(), !c.closes);
        EXPECT_EQ(owner.Summary().rfind("B", 0) == 0, c.closes);  // BeforeClose ran
        EXPECT_EQ(device->ReadPackage(nullptr, 0), std::strlen(c.what));  // still queued
        device->fSetActive(true);
        EXPECT_TRUE(device->fGetActive());
        EXPECT_EQ(device->ReadPackage(nullptr, 0), std::strlen(c.what));  // no reset on reopening
        device->fSetActive(false);
    }
    EXPECT_EQ(device->Engine()->fGetBaud(), 9600u);
}

TEST_F(CommDeviceTest, AFailedOpenPassesTheErrorAndStartsNothing)
{
    UseFramedPackages();
    device->fSetPortName(u"/nonexistent/ttyNONE");
    EXPECT_THROW(device->fSetActive(true), OrvaneComm32::EComm32Error);
    EXPECT_FALSE(device->fGetActive());
    EXPECT_EQ(device->WritePackage("x", 1), 0u);  // the package layer stayed inactive
    EXPECT_EQ(owner.Summary(), "");                // no AfterOpen
}

TEST_F(CommDeviceTest, SingleBufferPackageCallsOutsideCompatibleMode)
{
    UseFramedPackages();
    device->fSetActive(true);
    pty.Send(Framed("wait"));
    ASSERT_TRUE(PackageWaits(4));
    unsigned char buf[16];
    std::memset(buf, 0xAA, sizeof buf);
    EXPECT_TRUE(device->ReadPackage(static_cast<void*>(buf)));  // a package waits
    EXPECT_EQ(buf[0], 0xAA);                                    // nothing copied
    EXPECT_EQ(device->ReadPackage(nullptr, 0), 4u);             // nothing removed
    EXPECT_FALSE(device->WritePackage(static_cast<const void*>("whole")));
    EXPECT_EQ(device->WritePackage("sent", 4), 4u);
    EXPECT_EQ(pty.Receive(6), Framed("sent"));  // and nothing before it
    EXPECT_EQ(device->ReadPackage(buf, sizeof buf), 4u);
    EXPECT_FALSE(device->ReadPackage(static_cast<void*>(buf)));  // none waits now
}

TEST_F(CommDeviceTest, SingleBufferPackageCallsInCompatibleMode)
{
    device->fSetPkgSz(32);
    device->fSetPkgType(OrvaneComm32::cptCompatiblePkg);
    device->fSetUsePackage(true);
    device->fSetActive(true);
    unsigned char record[36] = {};
    const std::uint32_t length = 3;
    std::memcpy(record, &length, 4);
    std::memcpy(record + 4, "abc", 3);
    EXPECT_TRUE(device->WritePackage(static_cast<const void*>(record)));
    EXPECT_EQ(pty.Receive(5), Framed("abc"));

    pty.Send(Framed("xy"));
    ASSERT_TRUE(owner.PumpUntilEvent(Kind::Package, 1));
    unsigned char in[36] = {};
    EXPECT_TRUE(device->ReadPackage(static_cast<void*>(in)));
    std::uint32_t got = 0;
    std::memcpy(&got, in, 4);
    EXPECT_EQ(got, 2u);
    EXPECT_EQ(std::memcmp(in + 4, "xy", 2), 0);
}

TEST_F(CommDeviceTest, BytesCommandsAndPurges)
{
    device->fSetActive(true);
    EXPECT_EQ(device->Write("bytes", 5), 5);
    EXPECT_EQ(pty.Receive(5), "bytes");
    EXPECT_EQ(device->Command("AT\r"), 3);
    EXPECT_EQ(pty.Receive(3), "AT\r");
    EXPECT_EQ(device->ResetModem(), 4);
    EXPECT_EQ(pty.Receive(4), "ATZ\r");
    device->fSetFlCtrl(Device::fcRtsCts);  // closes
    device->fSetAutAns(2);
    device->fSetActive(true);
    EXPECT_EQ(device->InitModem(), 12);
    EXPECT_EQ(pty.Receive(12), "ATE0&K3S0=2\r");

    pty.Send("in");
    ASSERT_TRUE(owner.PumpUntil([&] { return device->fGetInQueue()->Count() == 2; }));
    device->PurgeRead(false);
    EXPECT_EQ(device->fGetInQueue()->Count(), 0);
    pty.Send("read");
    ASSERT_TRUE(owner.PumpUntil([&] { return device->fGetInQueue()->Count() == 4; }));
    char buffer[8];
    EXPECT_EQ(device->Read(buffer, sizeof buffer), 4);
    EXPECT_EQ(std::string(buffer, 4), "read");
}

TEST_F(CommDeviceTest, WithUsePackagePurgeReadIgnoresItsFlag)
{
    UseFramedPackages();
    device->fSetActive(true);
    for (bool abort : {true, false}) {
        pty.Send(Framed("p"));
        ASSERT_TRUE(PackageWaits(1));
        device->PurgeRead(abort);
        EXPECT_EQ(device->ReadPackage(nullptr, 0), 0u) << abort;
    }
    // PurgeWrite drops queued packages; what follows still goes out.
    device->PurgeWrite(true);
    EXPECT_EQ(device->WritePackage("after", 5), 5u);
    EXPECT_EQ(pty.Receive(7), Framed("after"));
}

TEST_F(CommDeviceTest, DTRAndRTSAreTheEnginesLines)
{
    device->fSetActive(true);
    EXPECT_TRUE(device->fGetDTR());
    EXPECT_TRUE(device->fGetRTS());
    EXPECT_NE(device->fGetHandle(), nullptr);
    EXPECT_EQ(device->fGetHandle(), device->Engine()->Handle());
    device->fSetActive(false);
    EXPECT_FALSE(device->fGetDTR());
    EXPECT_EQ(device->fGetModemStatus(), 0);
}

// Modem lines need a line that has them: the scripted one.
TEST(CommDeviceModemTest, ModemStatusAndLinesFollowTheEngine)
{
    Serial::TScriptedLine line("/scripted/modem");
    TestSupport::DeviceOwner owner;
    auto* device = new TOvCommDevice(&owner);
    owner.Bind(*device);
    device->fSetPortName(u"/scripted/modem");
    line.SetModemStatus(Serial::MS_CTS_ON | Serial::MS_RING_ON);
    device->fSetActive(true);
    EXPECT_EQ(device->fGetModemStatus(), 0x5);  // bit 0 CTS, bit 2 RING
    EXPECT_TRUE(device->fGetCTS() && device->fGetRING() && !device->fGetDSR() && !device->fGetRLSD());
    ASSERT_TRUE(owner.PumpUntilEvent(Kind::CommNotify, kModemLines));  // the open's
    owner.Clear();

    line.SetModemStatus(Serial::MS_DSR_ON | Serial::MS_RLSD_ON);
    ASSERT_TRUE(owner.PumpUntilEvent(Kind::CommNotify, OrvaneComm32::EV_RING));  // every line changed
    EXPECT_EQ(owner.Summary(), "C0x138");
    EXPECT_EQ(device->fGetModemStatus(), 0xA);  // bit 1 DSR, bit 3 RLSD
    EXPECT_TRUE(device->fGetDSR() && device->fGetRLSD() && !device->fGetCTS() && !device->fGetRING());

    EXPECT_TRUE(device->EscapeCommFunction(OrvaneComm32::CLRDTR));
    EXPECT_FALSE(device->fGetDTR());
    device->fSetRTS(false);
    EXPECT_FALSE(device->fGetRTS());
    EXPECT_EQ(line.Escapes(), (std::vector<std::uint32_t>{Serial::CLRDTR, Serial::CLRRTS}));

    device->fSetActive(false);
    EXPECT_EQ(device->fGetModemStatus(), 0);
    EXPECT_FALSE(device->EscapeCommFunction(OrvaneComm32::SETDTR));  // closed
}

TEST_F(CommDeviceTest, DestroyingAComponentDropsItsWaitingNotifications)
{
    UseFramedPackages();
    device->fSetActive(true);
    pty.Send(Framed("gone"));
    // Nothing pumps: the open's modem-line notification and the package's two (OnPackage, then
    // OnCommNotify) wait in the owner's queue when the component goes.
    const auto queue = Vcl::TMessageQueue::ForCurrentThread();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    const auto waiting = [&] { return device->ReadPackage(nullptr, 0) == 4 && queue->Count() >= 3; };
    while (!waiting() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(waiting()) << queue->Count() << " waiting";
    delete device;
    owner.Clear();
    Vcl::TMessageQueue::ForCurrentThread()->ProcessMessages();
    EXPECT_EQ(owner.Summary(), "");
}

TEST_F(CommDeviceTest, DestroyingAnOpenComponentWithoutSyncEventsCallsNoHandler)
{
    device->fSetSyncEvents(false);
    UseFramedPackages();
    device->fSetActive(true);
    for (int i = 0; i < 20; ++i) pty.Send(Framed("traffic"));
    owner.Clear();
    delete device;
    // Neither BeforeClose nor the close's notification reached the owner; received frames may
    // have, up to the start of the destruction.
    const std::string summary = owner.Summary();
    EXPECT_EQ(summary.find('B'), std::string::npos) << summary;
    EXPECT_EQ(summary.find("0x38"), std::string::npos) << summary;
}

TEST_F(CommDeviceTest, DeviceGoneReachesPackageCommNotifyAndOnDeviceGoneOnTheOwnersThread)
{
    struct GoneOwner {
        void Gone(TObject* sender)
        {
            senders.push_back(sender);
            thread = std::this_thread::get_id();
        }
        std::vector<TObject*> senders;
        std::thread::id thread;
    } gone;
    device->OnDeviceGone = TNotifyEvent::Bind<&GoneOwner::Gone>(&gone);
    device->fSetNotifyGone(true);
    device->fSetUsePackage(true);  // silence mode
    device->fSetActive(true);
    ASSERT_TRUE(owner.PumpUntilEvent(Kind::CommNotify, kModemLines));
    owner.Clear();
    pty.CloseMaster();
    ASSERT_TRUE(owner.PumpUntil([&] { return !gone.senders.empty(); }));
    // The package layer passes the bit on first, then the engine's notification goes on.
    EXPECT_EQ(owner.Summary(), "P0x10000 C0x10000");
    EXPECT_EQ(gone.senders, std::vector<TObject*>{device});
    EXPECT_EQ(gone.thread, std::this_thread::get_id());
    EXPECT_TRUE(device->fGetActive());
    device->fSetActive(false);
}
