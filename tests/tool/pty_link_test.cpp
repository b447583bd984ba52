#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "tests/support/FdReading.h"
#include "tests/support/PtyPair.h"
#include "tests/support/TempDir.h"
#include "tool/common/PtyLink.h"

using Kestrion::TPtyLink;
using TestSupport::TempDir;
namespace fs = std::filesystem;

namespace {

// n bytes from fd, fewer when they do not come within 5 s of each other.
std::string ReadSome(int fd, std::size_t n)
{
    return TestSupport::ReadUpTo(fd, n, 5000);
}

std::string Content(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(PtyLinkTest, LinkLeadsToARawFarEndAndGoesAtTheEnd)
{
    TempDir dir;
    const std::string link = dir.Path() + "/ports/kestrion/COM1";
    {
        TPtyLink pty(link);
        EXPECT_EQ(pty.LinkPath(), link);
        EXPECT_EQ(fs::read_symlink(link).string(), pty.FarEnd());
        EXPECT_TRUE(pty.FarEnd().starts_with("/dev/pts/"));

        const int far = open(link.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(far, 0);
        // Bytes a cooked terminal would change, drop or act on go through unchanged, both ways,
        // and nothing is echoed.
        const std::string bytes("\x01\x03\r\n\x03\x04\x11\x13\x7f\xff\0", 11);
        ASSERT_EQ(write(far, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        EXPECT_EQ(ReadSome(pty.MasterFd(), bytes.size()), bytes);
        ASSERT_EQ(write(pty.MasterFd(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        EXPECT_EQ(ReadSome(far, bytes.size()), bytes);
        EXPECT_FALSE(TestSupport::Readable(pty.MasterFd()));
        close(far);
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
    EXPECT_TRUE(fs::is_directory(dir.Path() + "/ports/kestrion"));
}

TEST(PtyLinkTest, StaleLinkIsReplaced)
{
    TempDir dir;
    const std::string link = dir.Symlink(dir.Path() + "/gone", "COM1");
    TPtyLink pty(link);
    EXPECT_EQ(fs::read_symlink(link).string(), pty.FarEnd());
}

// A run killed with its link left behind, and a new run whose pair gets the number the killed
// run's pair had (the system gives the lowest free one): the link leads to a device that exists,
// but no other process holds that pair, so the link is stale. Another process may take the
// number first; the test then tries again until the case has come up.
TEST(PtyLinkTest, StaleLinkToTheNumberOfTheNewPairIsReplaced)
{
    TempDir dir;
    const std::string link = dir.Path() + "/COM1";
    bool sameNumber = false;
    for (int attempt = 0; attempt < 50 && !sameNumber; ++attempt) {
        std::string killedRunsFarEnd;
        {
            TestSupport::PtyPair killedRun;
            killedRunsFarEnd = killedRun.SlavePath();
            fs::remove(link);
            fs::create_symlink(killedRunsFarEnd, link);
        }
        try {
            TPtyLink pty(link);
            EXPECT_EQ(fs::read_symlink(link).string(), pty.FarEnd());
            sameNumber = pty.FarEnd() == killedRunsFarEnd;
        } catch (const std::runtime_error& e) {
            // Only when another process has taken the number meanwhile.
            EXPECT_TRUE(fs::exists(killedRunsFarEnd)) << e.what();
        }
    }
    EXPECT_TRUE(sameNumber) << "no new pair got the killed run's number";
}

TEST(PtyLinkTest, AnythingElseAtThePathIsRefusedAndKept)
{
    TempDir dir;
    const std::string file = dir.WriteFile("COM1", "user data");
    const std::string target = dir.WriteFile("real", "");
    const std::string live = dir.Symlink(target, "COM2");
    const std::string folder = dir.MakeDir("COM3");
    const TestSupport::PtyPair held;  // another program's pair, which it holds
    const std::string heldLink = dir.Symlink(held.SlavePath(), "COM4");

    for (const std::string& path : {file, live, folder, heldLink}) EXPECT_THROW(TPtyLink{path}, std::runtime_error) << path;
    EXPECT_EQ(Content(file), "user data");
    EXPECT_EQ(fs::read_symlink(live).string(), target);
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(fs::read_symlink(heldLink).string(), held.SlavePath());

    try {
        TPtyLink pty(file);
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(file), std::string::npos) << e.what();
    }
    EXPECT_THROW(TPtyLink{file + "/under-a-file"}, std::runtime_error);
}

TEST(PtyLinkTest, LinkReplacedByAnotherProgramIsLeftAlone)
{
    TempDir dir;
    const std::string link = dir.Path() + "/COM1";
    TPtyLink pty(link);
    fs::remove(link);
    fs::create_symlink("/dev/null", link);
    pty.RemoveLink();
    EXPECT_EQ(fs::read_symlink(link).string(), "/dev/null");
}
