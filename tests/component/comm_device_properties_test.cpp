// The comm device component's properties: initial values and defaults, the saved settings,
// the mappings onto the engine and the package layer, and the frame settings.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>

#include "comm/OvCommDevice.h"
#include "platform/vcl/FormText.h"
#include "tests/support/DeviceOwner.h"

using Vcl::TComponent;
using Vcl::csDesigning;

using OrvaneComm32::TComm32;
using OrvaneComm32::TOvCommDevice;
using Device = OrvaneComm32::TOvCustomCommDevice;
using TestSupport::DeviceOwner;

namespace {

// Creates a device owned by `owner`, so callers never delete it; the name becomes the `object
// OvCommDevice1` line of the saved text and is what `FindComponent` looks up.
TOvCommDevice* NewDevice(TComponent* owner, const char16_t* name)
{
    auto* d = new TOvCommDevice(owner);
    d->SetName(name);
    return d;
}

// The component that text makes for owner; null when it is no TOvCommDevice.
std::unique_ptr<TOvCommDevice> LoadDevice(const std::string& text, TComponent* owner)
{
    // The unique_ptr frees whatever the text built when it is not a `TOvCommDevice`, because
    // returning nullptr then destroys `loaded`. The release-then-wrap below hands the same object
    // to the new pointer without a second delete.
    std::unique_ptr<TComponent> loaded(Vcl::CreateComponentFromText(text, owner));
    if (dynamic_cast<TOvCommDevice*>(loaded.get()) == nullptr) return nullptr;
    return std::unique_ptr<TOvCommDevice>(static_cast<TOvCommDevice*>(loaded.release()));
}

}  // namespace

TEST(CommDevicePropertiesTest, NewComponentHasTheInitialValues)
{
    // A null owner, so the object lives on the stack and this test alone decides its lifetime.
    TOvCommDevice d(nullptr);
    EXPECT_EQ(d.fGetPort(), 2);
    EXPECT_EQ(d.fGetPortName(), u"COM2");
    EXPECT_EQ(d.fGetBaud(), Device::br115200);
    EXPECT_EQ(d.fGetParity(), Device::ptNoParity);
    EXPECT_EQ(d.fGetByteSize(), 8);
    EXPECT_EQ(d.fGetStopBits(), Device::sbOneStopBit);
    EXPECT_EQ(d.fGetFlCtrl(), Device::fcNone);
    EXPECT_EQ(d.fGetAutAns(), 0);
    EXPECT_TRUE(d.SyncEvents());
    EXPECT_FALSE(d.fGetDataOnly());
    EXPECT_EQ(d.fGetInBufSize(), 8192);
    EXPECT_EQ(d.fGetOutBufSize(), 8192);
    EXPECT_EQ(d.fGetHwInSize(), 1200);
    EXPECT_EQ(d.fGetHwOutSize(), 1200);
    EXPECT_EQ(d.fGetQSize(), 16);
    EXPECT_EQ(d.fGetPkgSz(), 4096);
    EXPECT_EQ(d.fGetPkgType(), OrvaneComm32::cptFrameTimeout);
    EXPECT_EQ(d.fGetPkgInterval(), 50);
    EXPECT_FALSE(d.UsePackage());
    EXPECT_EQ(d.FrameSettings()->fGetFrameHead(), 0xEB);
    EXPECT_EQ(d.FrameSettings()->fGetFrameTail(), 0xEE);
    EXPECT_EQ(d.FrameSettings()->fGetFrameCtrl(), 0xEC);
    EXPECT_FALSE(d.FrameSettings()->fGetDblFrMark());
    EXPECT_FALSE(d.fGetActive());
    EXPECT_EQ(d.fGetHandle(), nullptr);
    EXPECT_EQ(d.fGetModemStatus(), 0);
    EXPECT_FALSE(d.fGetDisableWrite());
    EXPECT_FALSE(d.fGetDTR());  // the port is closed
    // No event handler is bound on a new component, so none appears in its saved text.
    EXPECT_TRUE(d.OnPackage.IsEmpty() && d.OnCommNotify.IsEmpty() && !d.AfterOpen && !d.BeforeClose);
    EXPECT_EQ(d.ClassName(), u"TOvCommDevice");
}

TEST(CommDevicePropertiesTest, NewComponentSavesItsPortNumberAndName)
{
    DeviceOwner owner;
    TOvCommDevice* d = NewDevice(&owner, u"OvCommDevice1");
    // Of all the initial values, only the port number and name are written. The rest equal their
    // defaults and are left out, as the later round-trip text also shows.
    EXPECT_EQ(Vcl::WriteComponentText(*d),
              "object OvCommDevice1: TOvCommDevice\n"
              "  PortNo = 2\n"
              "  PortName = \"COM2\"\n"
              "end\n");
}

TEST(CommDevicePropertiesTest, EveryPropertyChangedRoundTrips)
{
    DeviceOwner owner;
    TOvCommDevice* d = NewDevice(&owner, u"OvCommDevice1");
    // Every property gets a value different from its initial one, so each must appear in the text
    // below.
    d->Tag = 3;
    d->fSetPortName(u"ttyUSB0");
    d->fSetBaud(Device::br9600);
    d->fSetParity(Device::ptSpaceParity);
    d->fSetByteSize(7);
    d->fSetStopBits(Device::sbTwoStopBit);
    d->fSetFlCtrl(Device::fcRtsCtsXonXoff);
    d->fSetAutAns(2);
    d->fSetSyncEvents(false);
    d->fSetDataOnly(true);
    d->fSetInBufSize(100);
    d->fSetOutBufSize(200);
    d->fSetHwInSize(300);
    d->fSetHwOutSize(400);
    d->fSetQSize(5);
    d->fSetPkgSz(1000);
    d->fSetPkgType(OrvaneComm32::cptCompatiblePkg);
    d->fSetPkgInterval(20);
    d->fSetUsePackage(true);
    d->FrameSettings()->fSetFrameHead(1);
    d->FrameSettings()->fSetFrameTail(2);
    d->FrameSettings()->fSetFrameCtrl(3);
    d->FrameSettings()->fSetDblFrMark(true);
    // Binds the owner's four handlers to the events, which is why the text names them
    // (`DevicePackage` and so on).
    owner.Bind(*d);
    const std::string text = Vcl::WriteComponentText(*d);
    EXPECT_EQ(text,
              "object OvCommDevice1: TOvCommDevice\n"
              "  Tag = 3\n"
              "  PortName = \"ttyUSB0\"\n"  // PortNo 0 is the default
              "  Baud = br9600\n"
              "  Parity = ptSpaceParity\n"
              "  ByteSize = 7\n"
              "  StopBits = sbTwoStopBit\n"
              "  FlowControl = fcRtsCtsXonXoff\n"
              "  AutoAnswer = 2\n"
              "  SyncEvents = False\n"
              "  DataOnly = True\n"
              "  InBufSize = 100\n"
              "  OutBufSize = 200\n"
              "  HwInSize = 300\n"
              "  HwOutSize = 400\n"
              "  QueueSize = 5\n"
              "  PackageSize = 1000\n"
              "  PackageType = cptCompatiblePkg\n"
              "  PackageInterval = 20\n"
              "  UsePackage = True\n"
              "  FrameSettings.FrameHead = 1\n"
              "  FrameSettings.FrameTail = 2\n"
              "  FrameSettings.FrameCtrl = 3\n"
              "  FrameSettings.DoubleFrameMark = True\n"
              "  OnPackage = DevicePackage\n"
              "  OnCommNotify = DeviceCommNotify\n"
              "  AfterOpen = DeviceAfterOpen\n"
              "  BeforeClose = DeviceBeforeClose\n"
              "end\n");

    // Loading into a different owner resolves the handler names against that owner. Writing the
    // copy out again must reproduce the text byte for byte.
    DeviceOwner other;
    const auto copy = LoadDevice(text, &other);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Vcl::WriteComponentText(*copy), text);
    EXPECT_EQ(copy->fGetPortName(), u"ttyUSB0");
    EXPECT_EQ(copy->fGetPkgSz(), 1000);
    EXPECT_TRUE(copy->FrameSettings()->fGetDblFrMark());
    // Calling the loaded `OnPackage` with 1 must be recorded as "P0x1" by `other`, not by `owner`.
    // That proves the name was bound afresh against the owner that loaded it.
    copy->OnPackage.Get()(copy.get(), 1);  // bound to the new owner's handler
    EXPECT_EQ(other.Summary(), "P0x1");
}

// Ports on other machines are port names like any other: saved as written and read back.
TEST(CommDevicePropertiesTest, NetworkPortNamesAreSavedAndReadBackUnchanged)
{
    // Bracketed IPv6, a host name and an IPv4 address, each with a port after the colon. None has
    // the `COM<n>` form.
    for (const char16_t* name : {u"rfc2217://[::1]:2217", u"tcp://plc-gw.example:4001", u"rfc2217://10.0.0.7:7000"}) {
        DeviceOwner owner;
        TOvCommDevice* d = NewDevice(&owner, u"OvCommDevice1");
        d->fSetPortName(name);
        const std::string text = Vcl::WriteComponentText(*d);
        EXPECT_NE(text.find("  PortName = \"" + Rtl::ToUtf8(name) + "\"\n"), std::string::npos) << text;
        DeviceOwner other;
        const auto copy = LoadDevice(text, &other);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->fGetPortName(), name);
        // A name that is not `COM<n>` leaves the port number at 0, as for `ttyUSB0` above.
        EXPECT_EQ(copy->fGetPort(), 0);
    }
}

// RS-485 and low latency appear in the text only when set, so texts without them read and write
// as before.
TEST(CommDevicePropertiesTest, LineModesAreSavedOnlyWhenSet)
{
    DeviceOwner owner;
    TOvCommDevice* d = NewDevice(&owner, u"OvCommDevice1");
    d->fSetRs485(true);
    d->fSetRs485DelayBefore(2);
    d->fSetLowLatency(true);
    const std::string text = Vcl::WriteComponentText(*d);
    EXPECT_EQ(text,
              "object OvCommDevice1: TOvCommDevice\n"
              "  PortNo = 2\n"
              "  PortName = \"COM2\"\n"
              "  Rs485 = True\n"
              "  Rs485DelayBefore = 2\n"
              "  LowLatency = True\n"
              "end\n");
    DeviceOwner other;
    const auto copy = LoadDevice(text, &other);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->Engine()->Rs485());
    EXPECT_EQ(copy->Engine()->Rs485DelayBefore(), 2u);
    // Only the delay before was set, so the delay after keeps its value of 0.
    EXPECT_EQ(copy->Engine()->Rs485DelayAfter(), 0u);
    EXPECT_TRUE(copy->Engine()->LowLatency());

    // Switching the three back off brings the text back to the two-line default: false and 0 are
    // not written.
    d->fSetRs485(false);
    d->fSetRs485DelayBefore(0);
    d->fSetLowLatency(false);
    EXPECT_EQ(Vcl::WriteComponentText(*d), "object OvCommDevice1: TOvCommDevice\n  PortNo = 2\n  PortName = \"COM2\"\nend\n");
}

// An RS-485 delay is 0 to 100 ms. Outside, the property refuses it with the engine's error for
// a setting it cannot make and the saved text with the line's number; either way the delays stay
// as they were (a delay of 2^31 ms or more would keep the port from ever sending, and
// 4294967301 would become 5).
TEST(CommDevicePropertiesTest, Rs485DelaysOutsideZeroToAHundredAreRefused)
{
    // `taken` says whether the value lies within 0 to 100. The values past 2^31 exercise 32-bit
    // and 64-bit wraparound of a long or unsigned value.
    const struct {
        const char* value;
        bool taken;
    } cases[] = {
        {"0", true}, {"1", true}, {"100", true}, {"101", false}, {"-1", false}, {"2147483648", false}, {"3000000000", false}, {"4294967301", false},
    };
    for (const auto& c : cases) {
        // Every case string fits a long long, so `stoll` never throws here.
        const long long value = std::stoll(c.value);
        for (bool before : {true, false}) {
            // The property name exactly as it appears in the saved text and in the reader's error
            // message.
            const std::string name = before ? "Rs485DelayBefore" : "Rs485DelayAfter";
            DeviceOwner owner;
            TOvCommDevice* d = NewDevice(&owner, u"OvCommDevice1");
            // Reads back whichever of the two delays this pass is testing.
            const auto delay = [&] { return before ? d->fGetRs485DelayBefore() : d->fGetRs485DelayAfter(); };
            // The property, where the value is a long (32 bits on Windows).
            d->fSetRs485DelayBefore(7);
            // Both delays start at 7, which is in range and differs from every case value. A
            // refused value therefore shows up as 7 left in place.
            d->fSetRs485DelayAfter(7);
            // Values that do not fit a long cannot be passed to the property at all. On a 32-bit
            // long, 2147483648 and larger skip this half and are tested only through the text.
            if (value >= std::numeric_limits<long>::min() && value <= std::numeric_limits<long>::max()) {
                try {
                    // Both branches are void calls; only which setter runs differs.
                    before ? d->fSetRs485DelayBefore(static_cast<long>(value)) : d->fSetRs485DelayAfter(static_cast<long>(value));
                    EXPECT_TRUE(c.taken) << name << " = " << c.value << " was taken";
                } catch (const OrvaneComm32::EComm32Error& e) {
                    EXPECT_FALSE(c.taken) << name << " = " << c.value << " was refused";
                    EXPECT_EQ(e.ErrorCode, OrvaneComm32::ecSetCommState) << name << " = " << c.value;
                }
                // A taken value reads back unchanged (100 gives 100). A refused one leaves 7 (101
                // gives 7).
                EXPECT_EQ(delay(), c.taken ? value : 7) << name << " = " << c.value;
            }

            // The saved text.
            const std::string text = "object OvCommDevice1: TOvCommDevice\n  Rs485 = True\n  " + name + " = " + c.value + "\nend\n";
            try {
                // Reads into the existing device rather than creating one, so a refusal can be
                // checked against the delays it already had.
                Vcl::ReadComponentText(text, *d);
                EXPECT_TRUE(c.taken) << text;
            } catch (const Vcl::EFormTextError& e) {
                EXPECT_FALSE(c.taken) << text;
                EXPECT_EQ(e.Line, 3) << e.what();
                EXPECT_NE(std::string(e.what()).find("bad value \"" + std::string(c.value) + "\" for " + name + ": expected a whole number from 0 to 100"),
                          std::string::npos)
                    << e.what();
            }
            // The same rule as for the property: a refused text leaves the delay at 7.
            EXPECT_EQ(delay(), c.taken ? value : 7) << text;
        }
    }
}

// The tool's window keeps its component as this text.
TEST(CommDevicePropertiesTest, LoadsTheToolWindowsComponent)
{
    DeviceOwner form;
    // The component is created under `form`, which owns it afterwards; the test never deletes it.
    TComponent* c = Vcl::CreateComponentFromText(
        "object OvCommDevice1: TOvCommDevice\n"
        "  PortNo = 1\n"
        "  PortName = \"COM1\"\n"
        "  PackageSize = 8192\n"
        "  OnPackage = DevicePackage\n"
        "end\n",
        &form);
    auto* d = dynamic_cast<TOvCommDevice*>(c);
    ASSERT_NE(d, nullptr);
    // The loaded component is registered in its owner under the name from the object line.
    EXPECT_EQ(form.FindComponent(u"OvCommDevice1"), d);
    EXPECT_EQ(d->fGetPort(), 1);
    EXPECT_EQ(d->fGetPortName(), u"COM1");
    EXPECT_EQ(d->fGetPkgSz(), 8192);
    // `Baud` is absent from the text, so it keeps its initial value of br115200.
    EXPECT_EQ(d->fGetBaud(), Device::br115200);
    d->OnPackage.Get()(d, 1);
    EXPECT_EQ(form.Summary(), "P0x1");
}

TEST(CommDevicePropertiesTest, MalformedSettingsAreRefusedNamingTheLine)
{
    struct Case {
        const char* text;
        int line;
        const char* says;
    } cases[] = {
        {"object OvCommDevice1: TOvCommDevice\n  PortNo = 1\n  BaudRate = 9600\nend\n", 3, "unknown property \"BaudRate\" in TOvCommDevice"},
        {"object OvCommDevice1: TOvCommDevice\n  Baud = 9600\nend\n", 2, "bad value \"9600\" for Baud: expected one of br110"},
        {"object OvCommDevice1: TOvCommDevice\n  FrameSettings.FrameHead = 300\nend\n", 2, "from 0 to 255"},
        {"object OvCommDevice1: TOvCommDevice\n  PortNo = 1\n  PortName = \"COM1\"\n", 3, "has no \"end\""},
        {"object OvCommDevice1: TOvCommDevice\n  OnPackage = Missing\nend\n", 2, "unknown handler Missing"},
    };
    for (const auto& c : cases) {
        DeviceOwner owner;
        TOvCommDevice* d = NewDevice(&owner, u"OvCommDevice1");
        try {
            Vcl::ReadComponentText(c.text, *d);
            ADD_FAILURE() << c.text;
        } catch (const Vcl::EFormTextError& e) {
            EXPECT_EQ(e.Line, c.line) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
        // The first and fourth cases set `PortNo = 1` before the bad line, yet the port stays 2.
        // Nothing from a refused text is applied, not even the lines before the fault.
        EXPECT_EQ(d->fGetPort(), 2) << c.text;  // nothing was applied
    }
}

TEST(CommDevicePropertiesTest, ClampsAndReadsBackThroughTheEngine)
{
    TOvCommDevice d(nullptr);
    // A reference to the engine the device owns, so writes made straight to the engine are seen
    // through the device's getters.
    TComm32& e = *d.Engine();
    struct Case {
        const char* what;
        std::function<void()> write;
        std::function<long()> engine;
        long expectedEngine;
        std::function<long()> readBack;
        // `expectedEngine` is the engine's raw value; `expectedRead` is what the device maps that
        // value back to.
        long expectedRead;
    } cases[] = {
        {"ByteSize 300", [&] { d.fSetByteSize(300); }, [&] { return e.fGetByteSize(); }, 255, [&] { return d.fGetByteSize(); }, 255},
        {"ByteSize -1", [&] { d.fSetByteSize(-1); }, [&] { return e.fGetByteSize(); }, 0, [&] { return d.fGetByteSize(); }, 0},
        {"ByteSize 7", [&] { d.fSetByteSize(7); }, [&] { return e.fGetByteSize(); }, 7, [&] { return d.fGetByteSize(); }, 7},
        {"AutoAnswer 300", [&] { d.fSetAutAns(300); }, [&] { return e.AutoAnswer(); }, 255, [&] { return d.fGetAutAns(); }, 255},
        {"AutoAnswer -5", [&] { d.fSetAutAns(-5); }, [&] { return e.AutoAnswer(); }, 0, [&] { return d.fGetAutAns(); }, 0},
        {"Baud br110", [&] { d.fSetBaud(Device::br110); }, [&] { return e.fGetBaud(); }, 110, [&] { return d.fGetBaud(); }, Device::br110},
        {"Baud br256000", [&] { d.fSetBaud(Device::br256000); }, [&] { return e.fGetBaud(); }, 256000, [&] { return d.fGetBaud(); }, Device::br256000},
        {"Baud outside the enumeration", [&] { d.fSetBaud(static_cast<Device::TBaudRate>(15)); }, [&] { return e.fGetBaud(); }, 115200,
         [&] { return d.fGetBaud(); }, Device::br115200},
        {"Baud negative", [&] { d.fSetBaud(static_cast<Device::TBaudRate>(-1)); }, [&] { return e.fGetBaud(); }, 115200,
         [&] { return d.fGetBaud(); }, Device::br115200},
        {"engine rate outside the table", [&] { e.fSetBaud(250000); }, [&] { return e.fGetBaud(); }, 250000, [&] { return d.fGetBaud(); },
         Device::br115200},
        {"engine rate 57600", [&] { e.fSetBaud(57600); }, [&] { return e.fGetBaud(); }, 57600, [&] { return d.fGetBaud(); }, Device::br57600},
        {"Parity ptMarkParity", [&] { d.fSetParity(Device::ptMarkParity); }, [&] { return e.fGetParity(); }, 3, [&] { return d.fGetParity(); },
         Device::ptMarkParity},
        {"Parity outside", [&] { d.fSetParity(static_cast<Device::TParity>(5)); }, [&] { return e.fGetParity(); }, 0,
         [&] { return d.fGetParity(); }, Device::ptNoParity},
        {"engine parity code 9", [&] { e.fSetParity(9); }, [&] { return e.fGetParity(); }, 9, [&] { return d.fGetParity(); }, Device::ptNoParity},
        {"StopBits sbOne_5_StopBits", [&] { d.fSetStopBits(Device::sbOne_5_StopBits); }, [&] { return e.fGetStopBits(); }, 1,
         [&] { return d.fGetStopBits(); }, Device::sbOne_5_StopBits},
        {"StopBits outside", [&] { d.fSetStopBits(static_cast<Device::TStopBits>(3)); }, [&] { return e.fGetStopBits(); }, 0,
         [&] { return d.fGetStopBits(); }, Device::sbOneStopBit},
        {"engine stop-bits code 7", [&] { e.fSetStopBits(7); }, [&] { return e.fGetStopBits(); }, 7, [&] { return d.fGetStopBits(); },
         Device::sbOneStopBit},
        {"FlowControl fcRtsCts", [&] { d.fSetFlCtrl(Device::fcRtsCts); }, [&] { return e.fGetFCtrl(); }, 3, [&] { return d.fGetFlCtrl(); },
         Device::fcRtsCts},
        {"FlowControl fcXonXoff", [&] { d.fSetFlCtrl(Device::fcXonXoff); }, [&] { return e.fGetFCtrl(); }, 4, [&] { return d.fGetFlCtrl(); },
         Device::fcXonXoff},
        {"FlowControl fcTranXonXoff", [&] { d.fSetFlCtrl(Device::fcTranXonXoff); }, [&] { return e.fGetFCtrl(); }, 4,
         [&] { return d.fGetFlCtrl(); }, Device::fcXonXoff},
        {"FlowControl fcRtsCtsXonXoff", [&] { d.fSetFlCtrl(Device::fcRtsCtsXonXoff); }, [&] { return e.fGetFCtrl(); }, 6,
         [&] { return d.fGetFlCtrl(); }, Device::fcRtsCtsXonXoff},
        {"FlowControl outside", [&] { d.fSetFlCtrl(static_cast<Device::TFlowControl>(7)); }, [&] { return e.fGetFCtrl(); }, 0,
         [&] { return d.fGetFlCtrl(); }, Device::fcNone},
    };
    // The cases run in order on one device, so each starts from the state the previous ones left.
    // For example, "Baud negative" follows a case that already set 115200.
    for (const auto& c : cases) {
        c.write();
        EXPECT_EQ(c.engine(), c.expectedEngine) << c.what;
        EXPECT_EQ(c.readBack(), c.expectedRead) << c.what;
    }
}

// The name is upper-cased and its number becomes the port: `com5` gives 5 and `COM5`.
TEST(CommDevicePropertiesTest, PortNumberAndNameGoThroughTheEngine)
{
    TOvCommDevice d(nullptr);
    d.fSetPortName(u"com5");
    EXPECT_EQ(d.fGetPort(), 5);
    EXPECT_EQ(d.fGetPortName(), u"COM5");
    // Port 0 keeps the current name, whereas a name that is not `COM<n>` sets the port to 0
    // (`ttyUSB1` below).
    d.fSetPort(0);  // keeps the name
    EXPECT_EQ(d.fGetPortName(), u"COM5");
    d.fSetPortName(u"ttyUSB1");
    EXPECT_EQ(d.fGetPort(), 0);
    EXPECT_EQ(d.fGetPortName(), u"ttyUSB1");
}

// Each package setting is written and then read back through the device, with values different
// from the initial ones (16, 4096, frame timeout, 50).
TEST(CommDevicePropertiesTest, PackageSettingsGoToThePackageLayer)
{
    TOvCommDevice d(nullptr);
    d.fSetQSize(4);
    d.fSetPkgSz(8192);
    d.fSetPkgType(OrvaneComm32::cptFrameHeadTail);
    d.fSetPkgInterval(10);
    EXPECT_EQ(d.fGetQSize(), 4);
    EXPECT_EQ(d.fGetPkgSz(), 8192);
    EXPECT_EQ(d.fGetPkgType(), OrvaneComm32::cptFrameHeadTail);
    EXPECT_EQ(d.fGetPkgInterval(), 10);
}

// Assigning copies the three frame bytes but not the double-frame-mark flag. That flag stays
// whatever the target had, in both directions below.
TEST(CommDevicePropertiesTest, AssigningFrameSettingsCopiesTheBytesAndKeepsDoubleFrameMark)
{
    TOvCommDevice a(nullptr), b(nullptr);
    a.FrameSettings()->fSetFrameHead(1);
    a.FrameSettings()->fSetFrameTail(2);
    a.FrameSettings()->fSetFrameCtrl(3);
    a.FrameSettings()->fSetDblFrMark(true);
    b.fSetFrameSettings(a.FrameSettings());
    EXPECT_EQ(b.FrameSettings()->fGetFrameHead(), 1);
    EXPECT_EQ(b.FrameSettings()->fGetFrameTail(), 2);
    EXPECT_EQ(b.FrameSettings()->fGetFrameCtrl(), 3);
    // `a` had the flag set, yet `b` keeps its own false.
    EXPECT_FALSE(b.FrameSettings()->fGetDblFrMark());
    // The component copies into its own settings object rather than taking the pointer it is
    // given.
    EXPECT_NE(b.FrameSettings(), a.FrameSettings());  // the component keeps its own object

    b.FrameSettings()->fSetDblFrMark(true);
    a.FrameSettings()->fSetDblFrMark(false);
    a.fSetFrameSettings(b.FrameSettings());
    // This time the source has the flag and the target does not, and the target still keeps false.
    EXPECT_FALSE(a.FrameSettings()->fGetDblFrMark());
    a.fSetFrameSettings(nullptr);  // changes nothing
    EXPECT_EQ(a.FrameSettings()->fGetFrameHead(), 1);
}

TEST(CommDevicePropertiesTest, DisableWriteIsTheEnginesFlag)
{
    TOvCommDevice d(nullptr);
    d.fSetDisableWrite(true);
    EXPECT_TRUE(d.Engine()->DisableWrite.load());
    // With writing disabled, `Write` accepts nothing and returns 0 even on a closed port.
    EXPECT_EQ(d.Write("x", 1), 0);
    d.fSetDisableWrite(false);
    EXPECT_EQ(d.Write("x", 1), 1);  // queued for the next opening
    // The byte waits in the engine's output queue, which is the same object the component exposes.
    EXPECT_EQ(d.fGetOutQueue()->Count(), 1);
    EXPECT_EQ(d.fGetOutQueue(), d.Engine()->OutQueue());
    EXPECT_EQ(d.fGetInQueue(), d.Engine()->InQueue());
}

namespace {

// Record the arguments of the last call to `FakeDialog`, so the test can check what
// `SettingsDialog` passed on.
TComponent* lastDialogOwner = nullptr;
OrvaneComm32::TOvCustomCommDevice* lastDialogDevice = nullptr;

// Returns `OpenOnOK`, so the result of `SettingsDialog` simply follows the flag it was given.
bool FakeDialog(OrvaneComm32::TOvCustomCommDevice* device, TComponent* Owner, bool OpenOnOK)
{
    lastDialogDevice = device;
    lastDialogOwner = Owner;
    return OpenOnOK;
}

}  // namespace

TEST(CommDevicePropertiesTest, SettingsDialogRunsTheInstalledDialog)
{
    DeviceOwner owner;
    TOvCommDevice d(nullptr);
    // With no dialog installed, `SettingsDialog` returns false without calling anything.
    EXPECT_FALSE(d.SettingsDialog(&owner, true));  // none installed
    Device::InstallSettingsDialog(&FakeDialog);
    EXPECT_TRUE(d.SettingsDialog(&owner, true));
    EXPECT_FALSE(d.SettingsDialog(nullptr, false));
    EXPECT_EQ(lastDialogDevice, &d);
    // The owner is passed on as given, including null.
    EXPECT_EQ(lastDialogOwner, nullptr);
    // The dialog is installed through the class, not one instance. Removing it again keeps later
    // tests in the process from running the fake, and the next call must return false.
    Device::InstallSettingsDialog(nullptr);
    EXPECT_FALSE(d.SettingsDialog(&owner, true));
}

TEST(CommDevicePropertiesTest, OwnerDestroysItsComponents)
{
    auto owner = std::make_unique<DeviceOwner>();
    // The returned pointers are dropped; only the owner holds the two devices.
    NewDevice(owner.get(), u"OvCommDevice1");
    NewDevice(owner.get(), u"OvCommDevice2");
    owner->SetDesigning(true);
    // Putting the owner into design state sets `csDesigning` on the components it owns too.
    EXPECT_NE(owner->FindComponent(u"OvCommDevice2")->ComponentState() & csDesigning, 0u);
    owner.reset();  // ASan reports anything left behind
}
