// Port descriptions from fake sysfs trees and device directories laid out as the kernel and
// udev lay them out.
#include <gtest/gtest.h>

#include "comm/PortDescription.h"
#include "tests/support/TempDir.h"

using OrvaneComm32::DescribePort;
using OrvaneComm32::TCommPortDescription;
using Rtl::UnicodeString;
using TestSupport::ScopedEnv;
using TestSupport::TempDir;

namespace {

// An FTDI adapter (ttyUSB0, a usb-serial port below its interface), a CDC-ACM device (ttyACM0,
// the interface itself) and an on-board port (ttyS0), with udev's links and a COM5 alias.
class FakeMachine : public ::testing::Test {
protected:
    // The FTDI tty's device link points at a folder below the interface, so the interface number
    // lies one level up and the USB attributes two levels up, with the driver link in the tty
    // folder. The ACM device link points at the interface itself, which holds the driver link,
    // with the USB attributes one level up.
    void SetUp() override
    {
        const std::string usb = "sys/devices/pci0000:00/0000:00:14.0/usb1/";
        Usb(usb + "1-1", "0403", "6001", "A1B2C3", "FTDI", "FT232R USB UART");
        dir.WriteFile(usb + "1-1/1-1:1.0/bInterfaceNumber", "00\n");
        dir.MakeDir(usb + "1-1/1-1:1.0/ttyUSB0");
        dir.MakeDir("sys/bus/usb-serial/drivers/ftdi_sio");
        dir.Symlink(dir.Path() + "/sys/bus/usb-serial/drivers/ftdi_sio", usb + "1-1/1-1:1.0/ttyUSB0/driver");
        Tty("ttyUSB0", usb + "1-1/1-1:1.0/ttyUSB0");

        // The empty serial and product strings mean those files are not written, and the expected
        // ACM description has them empty.
        Usb(usb + "1-2", "2341", "0043", "", "Arduino (www.arduino.cc)", "");
        dir.WriteFile(usb + "1-2/1-2:1.0/bInterfaceNumber", "00\n");
        dir.MakeDir("sys/bus/usb/drivers/cdc_acm");
        dir.Symlink(dir.Path() + "/sys/bus/usb/drivers/cdc_acm", usb + "1-2/1-2:1.0/driver");
        Tty("ttyACM0", usb + "1-2/1-2:1.0");

        // The on-board port has no USB attributes and no driver link above its device folder, so
        // every USB field is expected empty.
        dir.MakeDir("sys/devices/platform/serial8250/tty/ttyS0");
        Tty("ttyS0", "sys/devices/platform/serial8250/tty/ttyS0");

        // The device nodes are plain files. ttyUSB9 has none and is reported as not present.
        for (const char* tty : {"ttyUSB0", "ttyACM0", "ttyS0"}) dir.WriteFile(std::string("dev/") + tty, "");
        // The by-id and by-path links are relative and COM5 is absolute, and all of them must
        // resolve to ttyUSB0.
        dir.Symlink("../../ttyUSB0", "dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0");
        dir.Symlink("../../ttyUSB0", "dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0");
        dir.Symlink("../../ttyACM0", "dev/serial/by-id/usb-Arduino_0043-if00");
        dir.Symlink(dir.Path() + "/dev/ttyUSB0", "dev/COM5");
    }

    // Each attribute ends in a newline. Serial and product are skipped when empty, so the reader
    // must cope with their absence.
    void Usb(const std::string& folder, const char* vendor, const char* product, const char* serial, const char* maker,
             const char* name)
    {
        dir.WriteFile(folder + "/idVendor", std::string(vendor) + "\n");
        dir.WriteFile(folder + "/idProduct", std::string(product) + "\n");
        if (*serial) dir.WriteFile(folder + "/serial", std::string(serial) + "\n");
        dir.WriteFile(folder + "/manufacturer", std::string(maker) + "\n");
        if (*name) dir.WriteFile(folder + "/product", std::string(name) + "\n");
    }

    void Tty(const std::string& name, const std::string& deviceFolder)
    {
        dir.MakeDir("sys/class/tty/" + name);
        // class/tty/<name>/device is an absolute link to the device folder.
        dir.Symlink(dir.Path() + "/" + deviceFolder, "sys/class/tty/" + name + "/device");
    }

    TempDir dir;
    // While the fixture lives, these variables point the lookups at the fake tree instead of the
    // machine's own.
    ScopedEnv sys{"ORVANECOMM_SYSFS_ROOT", dir.Path() + "/sys"};
    ScopedEnv dev{"ORVANECOMM_DEVICE_DIR", dir.Path() + "/dev"};
};

}  // namespace

// COM5 yields the ttyUSB0 description but keeps its own Name. ttyACM0 has no by-path link. ttyUSB9
// gets a DevicePath built from the device directory and its name, with all else empty and Present
// false.
TEST_F(FakeMachine, DescribesEachKindOfPort)
{
    const std::string d = dir.Path() + "/dev/";
    struct Case {
        UnicodeString name;
        TCommPortDescription expected;
    } cases[] = {
        {u"ttyUSB0",
         {u"ttyUSB0", d + "ttyUSB0", d + "serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0",
          d + "serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0", "0403", "6001", "A1B2C3", "FTDI", "FT232R USB UART", "00",
          "ftdi_sio"}},
        {u"COM5",
         {u"COM5", d + "ttyUSB0", d + "serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0",
          d + "serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0", "0403", "6001", "A1B2C3", "FTDI", "FT232R USB UART", "00",
          "ftdi_sio"}},
        {u"ttyACM0",
         {u"ttyACM0", d + "ttyACM0", d + "serial/by-id/usb-Arduino_0043-if00", "", "2341", "0043", "", "Arduino (www.arduino.cc)", "",
          "00", "cdc_acm"}},
        {u"ttyS0", {u"ttyS0", d + "ttyS0", "", "", "", "", "", "", "", "", ""}},
        {u"ttyUSB9", {u"ttyUSB9", d + "ttyUSB9", "", "", "", "", "", "", "", "", ""}},  // not there
    };
    for (const Case& c : cases) {
        const TCommPortDescription got = DescribePort(c.name);
        const TCommPortDescription& e = c.expected;
        const std::string n = Rtl::ToUtf8(c.name);
        EXPECT_EQ(got.Name, e.Name) << n;
        EXPECT_EQ(got.DevicePath, e.DevicePath) << n;
        EXPECT_EQ(got.ById, e.ById) << n;
        EXPECT_EQ(got.ByPath, e.ByPath) << n;
        // Paired fields are joined, so a single failure message shows both halves.
        EXPECT_EQ(got.VendorId + ":" + got.ProductId, e.VendorId + ":" + e.ProductId) << n;
        EXPECT_EQ(got.SerialNumber, e.SerialNumber) << n;
        EXPECT_EQ(got.Manufacturer + "|" + got.Product, e.Manufacturer + "|" + e.Product) << n;
        EXPECT_EQ(got.Interface, e.Interface) << n;
        EXPECT_EQ(got.Driver, e.Driver) << n;
        EXPECT_EQ(got.Present, n != "ttyUSB9") << n;
    }
}

TEST_F(FakeMachine, TextLeavesOutWhatIsNotKnown)
{
    const std::string d = dir.Path() + "/dev/";
    // The lines are: the device path; maker and product; USB ids, serial and interface; the
    // driver; then the by-id and by-path links. Parts that are not known are left out, so ttyS0
    // gives only its path.
    EXPECT_EQ(Rtl::ToUtf8(DescriptionText(DescribePort(u"ttyUSB0"))),
              d + "ttyUSB0\nFTDI FT232R USB UART\nUSB 0403:6001, serial A1B2C3, interface 00\ndriver ftdi_sio\n" + d +
                  "serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0\n" + d + "serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0");
    EXPECT_EQ(Rtl::ToUtf8(DescriptionText(DescribePort(u"ttyS0"))), d + "ttyS0");
    // A port the machine lists whose device the device directory lacks: the path its name opens,
    // said to lead nowhere.
    EXPECT_EQ(Rtl::ToUtf8(DescriptionText(DescribePort(u"ttyUSB9"))), d + "ttyUSB9, not present");
}
