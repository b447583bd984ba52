// The port monitor over a fake machine: a sysfs tree and a device directory that the test
// fills and empties as the kernel and udev would, with the changes pumped from this thread's
// message queue.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "comm/PortMonitor.h"
#include "platform/serial/DeviceDirectoryWatch.h"
#include "platform/rtl/UnicodeString.h"
#include "tests/support/TempDir.h"

using OrvaneComm32::TCommPortChange;
using OrvaneComm32::TCommPortMonitor;
using TestSupport::ScopedEnv;
using TestSupport::TempDir;

namespace {

constexpr int kPatienceMs = 10000;  // how long a change may take to be told, at most

struct Told {
    bool added;
    std::string name;
    std::string device;
    std::thread::id thread;
    bool changed = false;
    std::string byId = {};
    friend bool operator==(const Told& a, const Told& b) = default;
};

class FakePorts : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir.MakeDir("sys/class/tty");
        dir.MakeDir("dev");
    }

    // The kernel's side first (the class entry), then the device node.
    void Plug(const std::string& tty)
    {
        dir.MakeDir("sys/devices/usb/" + tty);
        dir.MakeDir("sys/class/tty/" + tty);
        dir.Symlink(dir.Path() + "/sys/devices/usb/" + tty, "sys/class/tty/" + tty + "/device");
        dir.WriteFile("dev/" + tty, "");
    }
    // The device node goes first, as devtmpfs removes it before the class entry.
    void Unplug(const std::string& tty) { ASSERT_EQ(std::remove(Dev(tty).c_str()), 0); }

    std::string Dev(const std::string& name) const { return dir.Path() + "/dev/" + name; }

    std::unique_ptr<TCommPortMonitor> Monitor()
    {
        return std::make_unique<TCommPortMonitor>([this](const TCommPortChange& change) {
            told.push_back({change.Added, Rtl::ToUtf8(change.Port.Name), change.Port.DevicePath,
                            std::this_thread::get_id(), change.Changed, change.Port.ById});
        });
    }

    // Pumps this thread's queue until `count` changes have been told, or nothing comes for a
    // long while.
    void PumpUntilTold(size_t count)
    {
        auto queue = Vcl::TMessageQueue::ForCurrentThread();
        while (told.size() < count && queue->Pump(kPatienceMs) > 0) {
        }
        ASSERT_EQ(told.size(), count);
    }

    Told Added(const std::string& name, const std::string& device) const { return {true, name, device, owner}; }
    Told Removed(const std::string& name) const { return {false, name, "", owner}; }

    TempDir dir;
    ScopedEnv sys{"ORVANECOMM_SYSFS_ROOT", dir.Path() + "/sys"};
    ScopedEnv dev{"ORVANECOMM_DEVICE_DIR", dir.Path() + "/dev"};
    std::vector<Told> told;
    const std::thread::id owner = std::this_thread::get_id();
};

}  // namespace

// Each change is told once, in order, on the owner's thread; the next change shows that no
// repeat came between.
TEST_F(FakePorts, TellsAnAddedThenRemovedPortOnceEachInOrder)
{
    const auto monitor = Monitor();
    Plug("ttyUSB7");
    PumpUntilTold(1);
    Unplug("ttyUSB7");
    PumpUntilTold(2);
    Plug("ttyACM3");
    PumpUntilTold(3);
    EXPECT_EQ(told, (std::vector<Told>{Added("ttyUSB7", Dev("ttyUSB7")), Removed("ttyUSB7"), Added("ttyACM3", Dev("ttyACM3"))}));
}

// Ports present at the start are not told; a COM alias comes and goes with its link and its
// device, and the gone ones of one change are told in the port list's order.
TEST_F(FakePorts, FollowsPortsPresentAtTheStartAndComAliases)
{
    Plug("ttyUSB0");
    const auto monitor = Monitor();
    dir.Symlink(Dev("ttyUSB0"), "dev/COM5");
    PumpUntilTold(1);
    Unplug("ttyUSB0");
    PumpUntilTold(3);
    EXPECT_EQ(told, (std::vector<Told>{Added("COM5", Dev("ttyUSB0")), Removed("COM5"), Removed("ttyUSB0")}));
}

// A COM alias that leads into the device directory itself adds no folder to watch: its making
// is one change, not two (a second compare would run while the next change is half made, and
// tell the gone ports of one change apart, out of the port list's order).
TEST_F(FakePorts, AnAliasIntoTheDeviceDirectoryIsOneChange)
{
    Plug("ttyUSB0");
    Serial::TDeviceDirectoryWatch watch;
    dir.Symlink(Dev("ttyUSB0"), "dev/COM5");
    Rtl::TEvent stop{true, false};
    ASSERT_TRUE(watch.WaitForChange(stop));
    // Nothing more has changed: the next wait lasts until it is stopped. (A wait that a change
    // left waiting ends at once; the pause lets it, and cannot fail a sound watch.)
    auto next = std::async(std::launch::async, [&] { return watch.WaitForChange(stop); });
    EXPECT_EQ(next.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    stop.Set();
    EXPECT_FALSE(next.get());
}

// A COM alias in a private device directory that leads to a device elsewhere (the recipe for
// a user without root: ~/ports/COM5 -> /dev/ttyUSB0) goes when that device goes.
TEST_F(FakePorts, TellsAnAliasGoneWhenItsDeviceOutsideTheDirectoryGoes)
{
    dir.MakeDir("elsewhere");
    dir.WriteFile("elsewhere/ttyUSB4", "");
    dir.Symlink(dir.Path() + "/elsewhere/ttyUSB4", "dev/COM5");
    const auto monitor = Monitor();
    ASSERT_EQ(std::remove((dir.Path() + "/elsewhere/ttyUSB4").c_str()), 0);
    PumpUntilTold(1);
    EXPECT_EQ(told, (std::vector<Told>{Removed("COM5")}));
}

// udev makes a new adapter's by-id link a moment after its device: the port is told again,
// as changed, with the link.
TEST_F(FakePorts, TellsAPortChangedWhenItsByIdLinkComesAfterIt)
{
    const auto monitor = Monitor();
    Plug("ttyUSB2");
    PumpUntilTold(1);
    dir.MakeDir("dev/serial/by-id");
    dir.Symlink("../../ttyUSB2", "dev/serial/by-id/usb-FTDI_FT232R_A1B2-if00-port0");
    PumpUntilTold(2);
    Told changed = Added("ttyUSB2", Dev("ttyUSB2"));
    changed.changed = true;
    changed.byId = dir.Path() + "/dev/serial/by-id/usb-FTDI_FT232R_A1B2-if00-port0";
    EXPECT_EQ(told, (std::vector<Told>{Added("ttyUSB2", Dev("ttyUSB2")), changed}));
}

// A change that waits in the queue when the monitor goes is dropped with it, never delivered
// to a monitor that no longer exists.
TEST_F(FakePorts, StopsCleanlyWithAChangeStillQueued)
{
    auto monitor = Monitor();
    Plug("ttyUSB7");
    auto queue = Vcl::TMessageQueue::ForCurrentThread();
    ASSERT_TRUE(queue->WaitMessage(kPatienceMs));
    monitor.reset();
    EXPECT_EQ(queue->ProcessMessages(), 0);
    EXPECT_TRUE(told.empty());
}

TEST_F(FakePorts, RefusesADeviceDirectoryThatCannotBeWatched)
{
    const ScopedEnv missing{"ORVANECOMM_DEVICE_DIR", dir.Path() + "/no-such-dir"};
    EXPECT_THROW(Monitor(), std::system_error);
}
