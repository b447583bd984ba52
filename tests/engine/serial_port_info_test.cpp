/*
 * Checks the COM-name helpers of the serial port info and its port listing: PortNo reads a name
 * into a port number, PortName builds one, and PortListSortCompare orders a list by them. The
 * listing tests build a fake sysfs tree and device directory in a temporary folder and point the
 * engine at them through the two environment variables while TCommSerialPortInfo is constructed.
 * The last test checks that DevicePathFor reads COM names the same way PortNo does.
 */
#include <gtest/gtest.h>

#include "comm/TOrvaneComm32.h"
#include "platform/serial/DevicePaths.h"
#include "tests/support/TempDir.h"

using Rtl::UnicodeString;
using Vcl::TStringList;

using OrvaneComm32::TCommSerialPortInfo;
using TestSupport::ScopedEnv;
using TestSupport::TempDir;

TEST(SerialPortInfoTest, PortNoParsesComNames)
{
    struct Case {
        UnicodeString name;
        int no;
    } cases[] = {
        {u"COM3", 3}, {u"com12", 12}, {u"CoM7", 7}, {u"COM 7", 7}, {u"COM\t+8", 8}, {u"COM007", 7},
        {u"COM", 0}, {u"COM3:", 0}, {u"CNCA0", 0}, {u"COM-1", 0}, {u"", 0}, {u"CO", 0},
        {u"COM 7 ", 0}, {u"COM+", 0}, {u"COM0", 0}, {u"ttyUSB0", 0}, {u"COM99999999999", 0},
        {u"COM2147483647", 2147483647},
    };
    // The prefix matches in any case, and blanks or a plus may stand before the digits, but
    // nothing may follow them: "COM 7 " and "COM3:" give 0, as do 0, a minus sign and a number
    // past the int range, while 2147483647 itself is kept.
    for (const auto& c : cases) EXPECT_EQ(TCommSerialPortInfo::PortNo(c.name), c.no) << Rtl::ToUtf8(c.name);
}

TEST(SerialPortInfoTest, PortNameBuildsComNames)
{
    EXPECT_EQ(TCommSerialPortInfo::PortName(15), u"COM15");
    EXPECT_EQ(TCommSerialPortInfo::PortName(1), u"COM1");
    // Numbers below 1 have no COM name, so both give an empty string.
    EXPECT_EQ(TCommSerialPortInfo::PortName(0), u"");
    EXPECT_EQ(TCommSerialPortInfo::PortName(-1), u"");
}

TEST(SerialPortInfoTest, SortPutsNumberedPortsFirstInNumberOrder)
{
    TStringList list;
    for (const auto* s : {u"ttyUSB1", u"COM10", u"CNCA0", u"COM3", u"com2", u"ttyACM0", u"ttyUSB0"}) list.Add(s);
    // Numbered names come first by their number, so com2, COM3, COM10 rather than text order; the
    // rest follow by name.
    list.CustomSort(TCommSerialPortInfo::PortListSortCompare);
    std::vector<UnicodeString> order;
    for (int i = 0; i < list.Count(); ++i) order.push_back(list[i]);
    EXPECT_EQ(order, (std::vector<UnicodeString>{u"com2", u"COM3", u"COM10", u"CNCA0", u"ttyACM0", u"ttyUSB0", u"ttyUSB1"}));
}

TEST(SerialPortInfoTest, CompareTreatsEqualNumbersAsEqual)
{
    TStringList list;
    list.Add(u"COM5");
    list.Add(u"com5");
    list.Add(u"COM05");
    EXPECT_EQ(TCommSerialPortInfo::PortListSortCompare(&list, 0, 1), 0);
    EXPECT_EQ(TCommSerialPortInfo::PortListSortCompare(&list, 1, 2), 0);
    list.Add(u"ttyS0");
    // A name without a port number sorts after one with a number, whichever side of the compare it
    // stands on.
    EXPECT_GT(TCommSerialPortInfo::PortListSortCompare(&list, 3, 0), 0);
    EXPECT_LT(TCommSerialPortInfo::PortListSortCompare(&list, 0, 3), 0);
}

namespace {

// A sysfs tree and a device directory as the machine would show them.
struct FakeMachine {
    TempDir dir;
    // Every call makes the class entry; the device link comes only with hasDevice, and the type
    // file only with uartType.
    void Tty(const std::string& name, bool hasDevice, const char* uartType = nullptr)
    {
        dir.MakeDir("sys/class/tty/" + name);
        if (hasDevice) dir.Symlink("../../../devices/x", "sys/class/tty/" + name + "/device");
        if (uartType != nullptr) dir.WriteFile("sys/class/tty/" + name + "/type", uartType);
    }
    std::vector<UnicodeString> List()
    {
        // The variables hold only while the constructor fills PortList, and the names are copied
        // out before they are restored on return.
        ScopedEnv sys("ORVANECOMM_SYSFS_ROOT", dir.Path() + "/sys");
        ScopedEnv dev("ORVANECOMM_DEVICE_DIR", dir.Path() + "/dev");
        TCommSerialPortInfo info;
        std::vector<UnicodeString> names;
        for (int i = 0; i < info.PortList->Count(); ++i) names.push_back((*info.PortList)[i]);
        return names;
    }
};

}  // namespace

TEST(SerialPortInfoTest, ListsDeviceBackedTtysAndComAliases)
{
    FakeMachine m;
    m.Tty("ttyUSB0", true);
    m.Tty("ttyACM0", true);
    m.Tty("ttyS0", true, "4\n");    // a real 16550A
    m.Tty("ttyS1", true, "0\n");    // phantom legacy port
    m.Tty("ttyS2", true);           // no type file: left out too
    m.Tty("tty1", false);           // virtual console
    m.Tty("ptmx", false);
    m.dir.MakeDir("dev");
    m.dir.Symlink("/dev/ttyUSB0", "dev/COM5");
    m.dir.WriteFile("dev/COM10", "");
    // Names the engine would store otherwise (COM4, COM7, COM3), opening another device.
    m.dir.WriteFile("dev/COM 4", "");
    m.dir.WriteFile("dev/COM07", "");
    m.dir.WriteFile("dev/com3", "");
    m.dir.WriteFile("dev/COMX", "");
    m.dir.WriteFile("dev/null", "");
    // COM aliases come first in number order, then the device-backed ttys by name.
    EXPECT_EQ(m.List(), (std::vector<UnicodeString>{u"COM5", u"COM10", u"ttyACM0", u"ttyS0", u"ttyUSB0"}));
}

TEST(SerialPortInfoTest, FallsBackToComOneToFour)
{
    FakeMachine empty;
    empty.dir.MakeDir("sys/class/tty");
    empty.dir.MakeDir("dev");
    EXPECT_EQ(empty.List(), (std::vector<UnicodeString>{u"COM1", u"COM2", u"COM3", u"COM4"}));

    FakeMachine missing;  // neither tree exists
    EXPECT_EQ(missing.List(), (std::vector<UnicodeString>{u"COM1", u"COM2", u"COM3", u"COM4"}));
}

TEST(SerialPortInfoTest, ListFromSystemKeepsTheListWhenNothingCanBeRead)
{
    FakeMachine m;
    ScopedEnv sys("ORVANECOMM_SYSFS_ROOT", m.dir.Path() + "/none");
    ScopedEnv dev("ORVANECOMM_DEVICE_DIR", m.dir.Path() + "/none");
    TCommSerialPortInfo info;
    info.PortList->Add(u"keep");
    info.ListFromSystem();
    // The constructor already put in the four fallback names, as the test above shows; with "keep"
    // added that makes five, and the failed read leaves all five in place.
    EXPECT_EQ(info.PortList->Count(), 5);
}

// The device mapping reads COM names as PortNo does, so every name that has a port number
// falls back to the legacy port of that number where no device directory was given; in a
// given directory a name it lacks stays a name of that directory (and fails to open).
TEST(SerialPortInfoTest, DeviceMappingReadsComNamesAsPortNoDoes)
{
    struct Case {
        const char16_t* name;
        const char* withoutDirectory;  // the path in /dev
        const char* inDirectory;       // the entry's name in a given directory
    } cases[] = {
        {u"COM3", "/dev/ttyS2", "COM3"},       {u"com12", "/dev/ttyS11", "com12"},
        {u"COM 7", "/dev/ttyS6", "COM 7"},     {u"COM007", "/dev/ttyS6", "COM007"},
        {u"COM", "/dev/COM", "COM"},           {u"COM3:", "/dev/COM3:", "COM3:"},
        {u"CNCA0", "/dev/CNCA0", "CNCA0"},     {u"COM0", "/dev/COM0", "COM0"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const std::string name = Rtl::ToUtf8(c.name);
        {
            // With the variable emptied the path lies in /dev, and the COM number minus one picks
            // the legacy port, so COM3 gives ttyS2; a name without a number stays as it is.
            ScopedEnv dev("ORVANECOMM_DEVICE_DIR", "");
            EXPECT_EQ(Serial::DevicePathFor(c.name), c.withoutDirectory) << name;
        }
        // In a given directory the entry keeps the name exactly as written, so "COM 7" and
        // "COM007" stay two different entries even though PortNo reads both as 7.
        ScopedEnv dev("ORVANECOMM_DEVICE_DIR", dir.Path());
        EXPECT_EQ(Serial::DevicePathFor(c.name), dir.Path() + "/" + c.inDirectory) << name << " in a given directory";
    }
}
