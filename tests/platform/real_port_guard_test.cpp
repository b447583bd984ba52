// The guard that every test program carries: any way of opening one of the machine's own serial
// ports stops the program before the device is touched; every other open goes through unchanged.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <iterator>
#include <string>

#include "comm/TOrvaneComm32.h"
#include "tests/support/PtyPair.h"
#include "tests/support/TempDir.h"

namespace {

using TestSupport::TempDir;

constexpr const char* kRefusal = "TEST FAULT: a test opened the machine's serial port";

struct OpenCall {
    const char* name;
    std::function<int(const char* path, int flags, mode_t mode)> call;
};

const OpenCall kOpenCalls[] = {
    {"open", [](const char* p, int f, mode_t m) { return open(p, f, m); }},
    {"open64", [](const char* p, int f, mode_t m) { return open64(p, f, m); }},
    {"openat", [](const char* p, int f, mode_t m) { return openat(AT_FDCWD, p, f, m); }},
    {"openat64", [](const char* p, int f, mode_t m) { return openat64(AT_FDCWD, p, f, m); }},
};

class RealPortGuardTest : public ::testing::Test {
protected:
    // A forked child of a threaded program is not safe under ThreadSanitizer; a fresh one is.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(RealPortGuardTest, EveryOpenOfAMachinePortStopsTheTest)
{
    TempDir dir;
    dir.Symlink("/dev/ttyS0", "COM1");
    dir.Symlink("/dev/ttyUSB0", "COM2");
    const std::string ports[] = {"/dev/ttyS0", "/dev/ttyS4", "/dev/ttyUSB0", "/dev/ttyACM0",
                                 dir.Path() + "/COM1", dir.Path() + "/COM2"};
    // Each way of opening in turn, so that every one meets a port and every port a way.
    for (std::size_t i = 0; i < std::size(ports); ++i) {
        const OpenCall& c = kOpenCalls[i % std::size(kOpenCalls)];
        EXPECT_DEATH(c.call(ports[i].c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK, 0), kRefusal) << c.name << " " << ports[i];
    }
}

TEST_F(RealPortGuardTest, TheEngineOpeningAMachinePortStopsTheTest)
{
    OrvaneComm32::TComm32 comm;
    comm.fSetPortName(u"/dev/ttyS0");
    EXPECT_DEATH(comm.Open(), kRefusal);
}

// Other files open as before, with the mode of a new file passed on.
TEST_F(RealPortGuardTest, OtherOpensGoThroughWithTheirMode)
{
    TestSupport::PtyPair pty;
    TempDir dir;
    const mode_t umaskBefore = umask(0);
    for (const OpenCall& c : kOpenCalls) {
        const int tty = c.call(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY, 0);
        EXPECT_GE(tty, 0) << c.name;
        close(tty);

        const std::string file = dir.Path() + "/" + c.name;
        const int fd = c.call(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0604);
        ASSERT_GE(fd, 0) << c.name;
        struct stat st;
        ASSERT_EQ(fstat(fd, &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0604u) << c.name;
        close(fd);
    }
    umask(umaskBefore);
}

}  // namespace
