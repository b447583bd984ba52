/*
 * Tests the runtime layer. It covers UTF-8 and UTF-16 conversion, including replacement of
 * ill-formed input, and the mapping of POSIX locale names to numeric locale ids. It also checks
 * that the locale is held per thread and chosen at start-up from the environment, plus auto- and
 * manual-reset events, method closures, class names and exception messages.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/rtl/Closure.h"
#include "platform/rtl/Event.h"
#include "platform/rtl/TObject.h"
#include "platform/rtl/ThreadLocale.h"
#include "platform/rtl/UnicodeString.h"
#include "tests/support/TempDir.h"

using Rtl::Exception;
using Rtl::GetThreadLocale;
using Rtl::SetThreadLocale;
using Rtl::TCommNotifyEvent;
using Rtl::TObject;

TEST(UnicodeStringTest, RoundTripsUtf8AndUtf16)
{
    // The samples include an empty string and printf-style directives, which must come back as
    // plain text.
    const char* samples[] = {"", "COM1", "串行口:“COM3”- 不能打开串行口", "序列埠:『x』- ", "\xF0\x9F\x98\x80 emoji", "%s%d"};
    for (const char* utf8 : samples) {
        EXPECT_EQ(Rtl::ToUtf8(Rtl::FromUtf8(utf8)), utf8) << utf8;
    }
    EXPECT_EQ(Rtl::FromUtf8("\xF0\x9F\x98\x80").size(), 2u);  // one surrogate pair
}

TEST(UnicodeStringTest, ReplacesInvalidSequences)
{
    struct Case {
        const char* input;
        std::u16string expected;
    } cases[] = {
        {"a\xFF" "b", u"a\uFFFDb"},
        {"\xC0\xAF", u"\uFFFD\uFFFD"},      // overlong slash
        {"\xE4\xB8", u"\uFFFD\uFFFD"},      // truncated
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
    };
    // Going by these cases, each byte of an overlong, cut-off or surrogate-encoding sequence gives
    // its own U+FFFD.
    for (const auto& c : cases) EXPECT_EQ(Rtl::FromUtf8(c.input), c.expected) << c.input;
    // In the other direction, a lone high surrogate becomes the UTF-8 form of U+FFFD.
    EXPECT_EQ(Rtl::ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

TEST(ThreadLocaleTest, MapsPosixLocaleNames)
{
    struct Case {
        const char* name;
        unsigned long lcid;
    } cases[] = {
        {"", 0}, {"C", 0}, {"POSIX", 0}, {"C.UTF-8", 0},
        {"zh_CN.UTF-8", 2052}, {"zh_SG", 2052}, {"zh_TW.Big5", 1028}, {"zh_HK.UTF-8", 3076},
        {"zh_MO", 5124}, {"zh_XX", 1033},
        {"en_US.UTF-8", 1033}, {"en_GB", 2057}, {"de_DE@euro", 1031}, {"de_LU", 1031},
        {"ja_JP.eucJP", 1041}, {"xx_YY", 1033}, {"klingon", 1033},
    };
    for (const auto& c : cases) EXPECT_EQ(Rtl::LocaleIdFromName(c.name), c.lcid) << c.name;
}

TEST(ThreadLocaleTest, IsPerThread)
{
    const unsigned long initial = Rtl::GetThreadLocale();
    Rtl::SetThreadLocale(2052);
    EXPECT_EQ(Rtl::GetThreadLocale(), 2052u);
    // Starts at a value no path returns, so an unassigned result would show.
    unsigned long seenByOther = 12345;
    std::thread([&] { seenByOther = Rtl::GetThreadLocale(); }).join();
    EXPECT_EQ(seenByOther, initial);
    // Restores the thread's locale so that later tests start from the original one.
    Rtl::SetThreadLocale(initial);
}

// A program starts with the locale that LC_ALL names, else LC_MESSAGES, else LANG (an empty
// variable counts as unset), as the C library picks the language of its messages. Each case runs
// in a program of its own, which reads its environment afresh.
TEST(ThreadLocaleDeathTest, AProgramStartsWithTheLocaleItsEnvironmentNames)
{
    // The threadsafe style starts each child afresh, so the child reads the environment set for
    // that case.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char* all;
        const char* messages;
        const char* lang;
        unsigned long lcid;
    } cases[] = {
        {"zh_TW.UTF-8", "zh_CN.UTF-8", "en_US.UTF-8", 1028},
        {"", "zh_CN.UTF-8", "zh_TW.UTF-8", 2052},
        {"", "", "zh_TW.Big5", 1028},
        {"C", "zh_CN.UTF-8", "zh_CN.UTF-8", 0},
        {"", "", "", 0},
    };
    for (const auto& c : cases) {
        // Each iteration sets all three variables, some to an empty value, and the guards undo
        // them when the iteration ends.
        TestSupport::ScopedEnv all("LC_ALL", c.all), messages("LC_MESSAGES", c.messages), lang("LANG", c.lang);
        // The child prints its locale and leaves with _Exit, and the parent matches the printed
        // line against the expected id.
        EXPECT_EXIT(
            {
                std::fprintf(stderr, "locale %lu\n", GetThreadLocale());
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(0), "locale " + std::to_string(c.lcid) + "\n")
            << "LC_ALL=" << c.all << " LC_MESSAGES=" << c.messages << " LANG=" << c.lang;
    }
}

TEST(EventTest, AutoResetWakesOneWaitOnly)
{
    // Starts auto-reset and already set: one wait succeeds, and that wait clears it.
    Rtl::TEvent e(false, true);
    EXPECT_TRUE(e.Wait(0));
    EXPECT_FALSE(e.Wait(0));
    e.Set();
    // Two Sets before a wait are not counted; one wait consumes both.
    e.Set();
    EXPECT_TRUE(e.Wait(0));
    EXPECT_FALSE(e.Wait(0));
}

TEST(EventTest, ManualResetStaysUntilReset)
{
    Rtl::TEvent e(true, false);
    EXPECT_FALSE(e.Wait(0));
    e.Set();
    EXPECT_TRUE(e.Wait(0));
    EXPECT_TRUE(e.Wait(0));
    EXPECT_TRUE(e.IsSet());
    e.Reset();
    EXPECT_FALSE(e.IsSet());
}

TEST(EventTest, WaitForAnyReportsTheSignalledIndexOrTimeout)
{
    Rtl::TEvent a(true, false), b(false, false);
    // b is auto-reset, so the wait at 900 consumes its Set. With both set at 904, index 0 is
    // reported.
    EXPECT_EQ(Rtl::WaitForAny({&a, &b}, 10), Rtl::kWaitTimeout);
    std::thread setter([&] { b.Set(); });
    EXPECT_EQ(Rtl::WaitForAny({&a, &b}, Rtl::kInfinite), 1);
    setter.join();
    a.Set();
    b.Set();
    EXPECT_EQ(Rtl::WaitForAny({&a, &b}, 0), 0);
}

TEST(EventTest, TimedWaitLastsAtLeastItsTime)
{
    Rtl::TEvent e(true, false);
    for (const int ms : {1, 2, 5}) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(e.Wait(ms));
        // Measured on the steady clock, so wall-clock changes cannot shorten the wait.
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(ms)) << ms;
    }
}

namespace {
// Derives from TObject so that ClassName works and a Counter method can be bound.
struct Counter : TObject {
    int total = 0;
    TObject* lastSender = nullptr;
    void Add(TObject* sender, int n)
    {
        lastSender = sender;
        total += n;
    }
};
}  // namespace

TEST(ClosureTest, BindsAMethodOfAnObject)
{
    Counter c;
    TCommNotifyEvent empty;
    EXPECT_FALSE(empty);
    auto bound = TCommNotifyEvent::Bind<&Counter::Add>(&c);
    ASSERT_TRUE(bound);
    bound(&c, 3);
    // The sender is passed through as given, nullptr included.
    bound(nullptr, 4);
    EXPECT_EQ(c.total, 7);
    EXPECT_EQ(c.lastSender, nullptr);
    // Two closures bound to the same method and object compare equal.
    EXPECT_TRUE(bound == TCommNotifyEvent::Bind<&Counter::Add>(&c));
    bound.Clear();
    EXPECT_TRUE(bound.IsEmpty());
}

TEST(ObjectTest, ClassNameAndExceptionMessage)
{
    Counter c;
    // The class name comes back without any namespace, even from the anonymous namespace.
    EXPECT_EQ(c.ClassName(), u"Counter");
    Exception e(u"不能打开串行口");
    // what() gives the message as UTF-8, while Message keeps it as UTF-16.
    EXPECT_STREQ(e.what(), "不能打开串行口");
    EXPECT_EQ(e.Message, u"不能打开串行口");
}
