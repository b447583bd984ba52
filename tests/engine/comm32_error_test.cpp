/*
 * Tests the comm engine's language choice and its error texts. TComm32Language takes its
 * identifier from the thread locale or from fSetLcId. EComm32Error turns a code and a port name
 * into text in English, Simplified Chinese or Traditional Chinese. A ScopedThreadLocale guard is
 * alive while each error is built and read, so that locale decides which of the three tables is
 * expected.
 */
#include <gtest/gtest.h>

#include "comm/TOrvaneComm32.h"
#include "tests/support/ScopedThreadLocale.h"

using namespace OrvaneComm32;

namespace {

using TestSupport::ScopedThreadLocale;

// Builds an error under the given thread locale and returns its text. The int is cast to
// TErrorCode without a check, so values outside 1..14, such as 0, -3 or 99, reach the constructor
// as they are.
std::string Message(unsigned long lcid, int code, const UnicodeString& port)
{
    ScopedThreadLocale guard(lcid);
    return EComm32Error(static_cast<TErrorCode>(code), port).what();
}

}  // namespace

// A thread locale of 0 is read as 1033, and any other is kept as it stands. For example, 3076
// stays 3076 even though its messages come out in English.
TEST(Comm32LanguageTest, ZeroLocaleMeansUsEnglish)
{
    struct Case {
        unsigned long thread;
        unsigned long expected;
    } cases[] = {{0, 1033}, {1033, 1033}, {2052, 2052}, {1028, 1028}, {3076, 3076}};
    for (const auto& c : cases) {
        ScopedThreadLocale guard(c.thread);
        EXPECT_EQ(TComm32Language().LcId, c.expected) << c.thread;
    }
}

// An identifier given to fSetLcId is kept as it stands (0 stays 0, unlike the thread's) and
// the selection rule reads it: only 1028 and 2052 select Chinese.
TEST(Comm32LanguageTest, GivenIdentifierSelectsTheLanguage)
{
    struct Case {
        unsigned long lcid;
        bool traditional, simplified;
    } cases[] = {{1028, true, false}, {2052, false, true}, {0, false, false}, {3076, false, false}, {4100, false, false}};
    // The thread locale is 2052 so that a kept 0 cannot pass for the thread's Simplified Chinese
    // locale.
    ScopedThreadLocale guard(2052);
    for (const auto& c : cases) {
        TComm32Language l;
        l.fSetLcId(c.lcid);
        EXPECT_EQ(l.LcId, c.lcid);
        EXPECT_EQ(l.IsTraditionalChinese(), c.traditional) << c.lcid;
        EXPECT_EQ(l.IsSimplifiedChinese(), c.simplified) << c.lcid;
    }
}

TEST(Comm32ErrorTest, EveryCodeInEveryLanguage)
{
    const char* english[] = {"Out of memory", "Cannot initialize read buffer", "Cannot initialize write buffer",
        "Cannot open COM port", "Cannot set comm-mask", "Cannot set COM port buffer size",
        "Cannot read COM port parameters", "Cannot set COM port parameters",
        "Cannot create COM port asynchronize read event", "Cannot create COM port asynchronize write event",
        "Cannot create COM port read thread", "Cannot create COM port write thread",
        "Cannot close COM port read thread", "Cannot close COM port write thread"};
    const char* simplified[] = {"内存不够", "不能初始化读缓存", "不能初始化写缓存", "不能打开串行口", "不能设置串行口事件MASK",
        "不能设置串行口缓存", "不能得到串行口参数", "不能设置串行口参数", "不能创建串行口异步读事件", "不能创建串行口异步写事件",
        "不能创建串行口读线程", "不能创建串行口写线程", "不能关闭串行口读线程", "不能关闭串行口写线程"};
    const char* traditional[] = {"記憶體不夠", "不能初始化讀緩存", "不能初始化寫緩存", "不能打開序列埠", "不能設置序列埠事件MASK",
        "不能設置序列埠緩存", "不能得到序列埠參數", "不能設置序列埠參數", "不能創建序列埠非同步讀事件", "不能創建序列埠非同步寫事件",
        "不能創建序列埠讀執行緒", "不能創建序列埠寫執行緒", "不能關閉序列埠讀執行緒", "不能關閉序列埠寫執行緒"};
    // Codes 1 to 14 index each table at code-1. An empty port name gives the bare message, and a
    // named port adds a prefix with that language's own quotes. For example, code 4 with COM3
    // under 1033 gives Serial port: "COM3" - Cannot open COM port.
    for (int code = 1; code <= 14; ++code) {
        const size_t i = static_cast<size_t>(code - 1);
        EXPECT_EQ(Message(1033, code, u""), english[i]);
        EXPECT_EQ(Message(2052, code, u""), simplified[i]);
        EXPECT_EQ(Message(1028, code, u""), traditional[i]);
        EXPECT_EQ(Message(1033, code, u"COM3"), std::string("Serial port: \"COM3\" - ") + english[i]);
        EXPECT_EQ(Message(2052, code, u"COM3"), std::string("串行口:“COM3”- ") + simplified[i]);
        EXPECT_EQ(Message(1028, code, u"COM3"), std::string("序列埠:『COM3』- ") + traditional[i]);
    }
}

TEST(Comm32ErrorTest, LanguageSelection)
{
    struct Case {
        unsigned long lcid;
        const char* code4;
    } cases[] = {
        {1028, "不能打開序列埠"}, {2052, "不能打开串行口"}, {1033, "Cannot open COM port"},
        {0, "Cannot open COM port"}, {3076, "Cannot open COM port"}, {4100, "Cannot open COM port"},
    };
    for (const auto& c : cases) EXPECT_EQ(Message(c.lcid, 4, u""), c.code4) << c.lcid;
}

// Codes outside 1 to 14 fall back to each language's unknown-error text. Format specifiers in a
// port name come out literally rather than being expanded.
TEST(Comm32ErrorTest, UnknownCodesAndUnusualPortNames)
{
    struct Case {
        unsigned long lcid;
        int code;
        UnicodeString port;
        const char* expected;
    } cases[] = {
        {1033, 0, u"", "Unknown error"},
        {1033, 15, u"COM1", "Serial port: \"COM1\" - Unknown error"},
        {2052, -3, u"", "未知错误"},
        {1028, 99, u"x", "序列埠:『x』- 未知錯誤"},
        {1033, 4, u"%s%d%n", "Serial port: \"%s%d%n\" - Cannot open COM port"},
        {2052, 4, u"ttyUSB0", "串行口:“ttyUSB0”- 不能打开串行口"},
    };
    for (const auto& c : cases) EXPECT_EQ(Message(c.lcid, c.code, c.port), c.expected);
}

TEST(Comm32ErrorTest, CarriesCodeAndPortAndIsAnException)
{
    ScopedThreadLocale guard(1033);
    try {
        throw EComm32Error(ecSetCommState, u"COM9");
    } catch (const Exception& e) {
        // The cast on a reference throws std::bad_cast if the caught Exception is not an
        // EComm32Error, which fails the test.
        const auto& err = dynamic_cast<const EComm32Error&>(e);
        EXPECT_EQ(err.ErrorCode, ecSetCommState);
        EXPECT_EQ(err.PortName, u"COM9");
        // The base Exception's Message holds the same prefixed text that what() returns.
        EXPECT_EQ(e.Message, u"Serial port: \"COM9\" - Cannot set COM port parameters");
    }
}
