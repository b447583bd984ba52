/*
 * Checks the system-information helpers: the parse of a kernel release into major, minor and
 * build, and the OS version query. The query reads ostype, osrelease and an os-release file below
 * a root taken from ORVANECOMM_SYSTEM_ROOT. FakeSystem builds that root in a temporary directory,
 * so each query sees only the files its test wrote. The organization name comes straight from the
 * environment.
 */
#include <gtest/gtest.h>

#include "platform/rtl/SystemInfo.h"
#include "tests/support/TempDir.h"

using TestSupport::ScopedEnv;
using TestSupport::TempDir;

TEST(SystemInfoTest, KernelReleaseGivesMajorMinorAndBuild)
{
    // Build is the third number cut to 16 bits, so 70000 & 0xFFFF gives 4464. A missing third
    // number gives 0, and anything after the minor, such as -rc3, is ignored. A release without a
    // minor, or with no leading number, fails.
    struct Case {
        const char* release;
        bool ok;
        int major, minor, build;
    } cases[] = {
        {"6.1.0-18-amd64", true, 6, 1, 0},
        {"5.15.167.4-microsoft-standard-WSL2", true, 5, 15, 167},
        {"6.8", true, 6, 8, 0},
        {"6.8-rc3", true, 6, 8, 0},
        {"4.9.12345", true, 4, 9, 12345},
        {"3.2.70000", true, 3, 2, 70000 & 0xFFFF},
        {"6.", false, 0, 0, 0},
        {"6", false, 0, 0, 0},
        {"", false, 0, 0, 0},
        {"Linux", false, 0, 0, 0},
        {".1.2", false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // The outputs start at -1, so a failed parse can be seen to leave them alone.
        int major = -1, minor = -1, build = -1;
        EXPECT_EQ(Rtl::ParseKernelRelease(c.release, major, minor, build), c.ok) << c.release;
        if (c.ok) {
            EXPECT_EQ(major, c.major) << c.release;
            EXPECT_EQ(minor, c.minor) << c.release;
            EXPECT_EQ(build, c.build) << c.release;
        } else {
            EXPECT_EQ(major, -1) << c.release << ": untouched on failure";
        }
    }
}

namespace {

// A machine root holding only the files the version query reads.
struct FakeSystem {
    TempDir dir;
    void Kernel(const std::string& type, const std::string& release)
    {
        dir.WriteFile("proc/sys/kernel/ostype", type + "\n");
        dir.WriteFile("proc/sys/kernel/osrelease", release + "\n");
    }
    bool Query(Rtl::TOsVersion& v) const
    {
        // The override lasts only as long as root, so GetOsVersion has to run inside this scope,
        // and the environment is restored when Query returns.
        ScopedEnv root("ORVANECOMM_SYSTEM_ROOT", dir.Path());
        return Rtl::GetOsVersion(v);
    }
};

}  // namespace

TEST(SystemInfoTest, VersionNamesKernelAndDistribution)
{
    FakeSystem s;
    s.Kernel("Linux", "6.1.0-18-amd64");
    s.dir.WriteFile("etc/os-release", "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n");
    Rtl::TOsVersion v;
    ASSERT_TRUE(s.Query(v));
    EXPECT_EQ(v.Name, u"Linux");
    EXPECT_EQ(v.Major, 6);
    EXPECT_EQ(v.Minor, 1);
    EXPECT_EQ(v.Build, 0);
    // PRETTY_NAME is chosen over NAME when both are present.
    EXPECT_EQ(v.ServiceText, u"Debian GNU/Linux 12 (bookworm)");
}

TEST(SystemInfoTest, DistributionNameFallsBackAlongTheOsReleaseRules)
{
    // A file under usr/lib is read when etc has none. Single quotes are taken off like double
    // ones. NAME stands in when PRETTY_NAME is missing. Backslash escapes are undone and non-ASCII
    // text is kept. A file with neither key gives empty text.
    struct Case {
        const char* path;
        const char* content;
        const char16_t* expected;
    } cases[] = {
        {"usr/lib/os-release", "PRETTY_NAME='Fedora Linux 40'\n", u"Fedora Linux 40"},
        {"etc/os-release", "NAME=Alpine\n", u"Alpine"},
        {"etc/os-release", "PRETTY_NAME=\"Say \\\"hi\\\" \\\\ 中文\"\n", u"Say \"hi\" \\ 中文"},
        {"etc/os-release", "ID=unknown\n", u""},
    };
    for (const auto& c : cases) {
        FakeSystem s;
        s.Kernel("Linux", "6.1.0");
        s.dir.WriteFile(c.path, c.content);
        Rtl::TOsVersion v;
        ASSERT_TRUE(s.Query(v));
        EXPECT_EQ(v.ServiceText, c.expected) << c.content;
    }
    FakeSystem none;
    none.Kernel("Linux", "6.1.0");
    Rtl::TOsVersion v;
    ASSERT_TRUE(none.Query(v));
    // With no os-release file at all the query still succeeds with empty text: the distribution is
    // optional, the kernel files are not.
    EXPECT_EQ(v.ServiceText, u"");
}

TEST(SystemInfoTest, UnreadableKernelFailsAndLeavesTheRecord)
{
    FakeSystem missing;
    Rtl::TOsVersion v;
    v.Major = 9;
    // Without the kernel files the query fails and Major keeps the 9 set before it.
    EXPECT_FALSE(missing.Query(v));
    EXPECT_EQ(v.Major, 9);

    FakeSystem garbled;
    garbled.Kernel("Linux", "unknown");
    // A release that does not parse fails too, and Name stays empty, so nothing of the failed
    // query reaches the record.
    EXPECT_FALSE(garbled.Query(v));
    EXPECT_EQ(v.Name, u"");
}

TEST(SystemInfoTest, OrganizationComesFromTheEnvironment)
{
    // The variable is set only for this scope.
    ScopedEnv org("ORGANIZATION", "Feldtechnik GmbH");
    EXPECT_EQ(Rtl::RegisteredOrganization(), u"Feldtechnik GmbH");
}
