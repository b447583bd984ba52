/*
 * CheckSettings takes the dialog's fields as texts and list indexes and returns either a failure,
 * naming the field and a message number, or nothing, in which case it has filled the values
 * object. The tests cover the converted values, the order in which fields are checked, the allowed
 * index ranges, how the auto-answer, queue-size and baud texts are parsed, and that a failure
 * writes nothing.
 */
#include <gtest/gtest.h>

#include "comm/dialogs/SettingsChecks.h"

using namespace OrvaneComm32;

namespace {

// Fields as a freshly opened dialog shows a default component.
TSettingsEntry ValidEntry()
{
    TSettingsEntry e;
    e.PortIndex = 1;
    e.PortText = u"COM2";
    e.BaudText = u"115200";
    // Index 3 gives a byte size of 8, since the size is the index plus 5.
    e.ByteSizeIndex = 3;
    e.ParityIndex = 0;
    e.StopBitsIndex = 0;
    e.FlowIndex = 0;
    e.AutoAnswerText = u"0";
    e.InBufSizeText = u"8192";
    e.OutBufSizeText = u"8192";
    return e;
}

// Runs the checks and throws the converted values away, for tests that only look at the failure.
std::optional<TSettingsFailure> Check(const TSettingsEntry& e)
{
    TSettingsValues v;
    return CheckSettings(e, v);
}

}  // namespace

TEST(SettingsChecksTest, ValidFieldsGiveTheirValues)
{
    TSettingsEntry e = ValidEntry();
    e.ByteSizeIndex = 2;
    e.ParityIndex = 4;
    e.StopBitsIndex = 1;
    e.FlowIndex = 3;
    e.AutoAnswerText = u" 12 ";
    e.InBufSizeText = u"4096";
    e.OutBufSizeText = u"\t100000\r\n";
    TSettingsValues v;
    // An empty optional means every check passed and the values were filled.
    ASSERT_FALSE(CheckSettings(e, v));
    EXPECT_EQ(v.PortName, u"COM2");
    EXPECT_EQ(v.Baud, 115200u);
    // Byte size index 2 becomes 7, the index plus 5; parity, stop bits and flow keep their indexes
    // as given.
    EXPECT_EQ(v.ByteSize, 7);
    EXPECT_EQ(v.Parity, 4);
    EXPECT_EQ(v.StopBits, 1);
    EXPECT_EQ(v.FlowIndex, 3);
    // Surrounding blanks are trimmed: " 12 " gives 12 and "\t100000\r\n" gives 100000.
    EXPECT_EQ(v.AutoAnswer, 12);
    EXPECT_EQ(v.InBufSize, 4096);
    EXPECT_EQ(v.OutBufSize, 100000);
}

TEST(SettingsChecksTest, FirstFailingFieldWinsInCheckOrder)
{
    using F = TSettingsField;
    TSettingsEntry e;  // every field empty
    e.AutoAnswerText = u"x";
    // Each step expects the check to fail at its field with its message number, then repairs only
    // that field, so the next run fails at the next field. The steps therefore prove the check
    // order Port, Baud, ByteSize, Parity, StopBits, FlowControl, AutoAnswer, InBufSize,
    // OutBufSize.
    const struct Step {
        F field;
        int message;
        void (*mend)(TSettingsEntry&);
    } steps[] = {
        {F::Port, 17, [](TSettingsEntry& x) { x.PortIndex = 0, x.PortText = u"COM1"; }},
        {F::Baud, 18, [](TSettingsEntry& x) { x.BaudText = u"9600"; }},
        {F::ByteSize, 20, [](TSettingsEntry& x) { x.ByteSizeIndex = 0; }},
        {F::Parity, 21, [](TSettingsEntry& x) { x.ParityIndex = 0; }},
        {F::StopBits, 22, [](TSettingsEntry& x) { x.StopBitsIndex = 2; }},
        {F::FlowControl, 23, [](TSettingsEntry& x) { x.FlowIndex = 1; }},
        {F::AutoAnswer, 32, [](TSettingsEntry& x) { x.AutoAnswerText = u"3"; }},
        {F::InBufSize, 33, [](TSettingsEntry& x) { x.InBufSizeText = u"4096"; }},
        {F::OutBufSize, 34, [](TSettingsEntry& x) { x.OutBufSizeText = u"4096"; }},
    };
    for (const auto& step : steps) {
        const auto failure = Check(e);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->Field, step.field);
        EXPECT_EQ(failure->Message, step.message);
        step.mend(e);
    }
    // Once every field is repaired the entry passes.
    EXPECT_FALSE(Check(e));
}

// The allowed indexes are 0 to 4 for parity, 0 to 2 for stop bits and 0 to 3 for flow control; -1
// fails as well.
TEST(SettingsChecksTest, ListIndexesOutsideTheirItemsFail)
{
    const struct {
        void (*spoil)(TSettingsEntry&);
        int message;
    } cases[] = {
        {[](TSettingsEntry& x) { x.ParityIndex = 5; }, 21},
        {[](TSettingsEntry& x) { x.StopBitsIndex = 3; }, 22},
        {[](TSettingsEntry& x) { x.FlowIndex = 4; }, 23},
        {[](TSettingsEntry& x) { x.FlowIndex = -1; }, 23},
    };
    for (const auto& c : cases) {
        TSettingsEntry e = ValidEntry();
        c.spoil(e);
        const auto failure = Check(e);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->Message, c.message);
    }
}

// The text is trimmed and must be a whole number from 0 to 255. "$FF" passes as 255, while a
// trailing part ("12abc"), an inner blank ("1 2"), an exponent ("1e2") or an overflow
// ("99999999999") fails, and does not wrap.
TEST(SettingsChecksTest, AutoAnswerMustBeAWholeNumberFromZeroTo255)
{
    const struct {
        const char16_t* text;
        bool passes;
    } cases[] = {
        {u"0", true}, {u"255", true}, {u" 12 ", true}, {u"$FF", true},
        {u"256", false}, {u"-1", false}, {u"", false}, {u"   ", false}, {u"1e2", false}, {u"abc", false},
        {u"12abc", false}, {u"1 2", false}, {u"99999999999", false},
    };
    for (const auto& c : cases) {
        TSettingsEntry e = ValidEntry();
        e.AutoAnswerText = c.text;
        const auto failure = Check(e);
        EXPECT_EQ(!failure, c.passes) << Rtl::ToUtf8(c.text);
        if (failure) { EXPECT_EQ(failure->Message, 32); }
    }
}

// Both queue sizes accept 4096 up to 2147483647, the largest 32-bit signed value; 2147483648,
// 4095, negatives, empty text and suffixed text fail with their own message.
TEST(SettingsChecksTest, QueueSizesStartAt4096WithoutUpperLimit)
{
    const struct {
        const char16_t* text;
        bool passes;
    } cases[] = {
        {u"4096", true}, {u"2147483647", true}, {u"4095", false}, {u"0", false}, {u"-8192", false},
        {u"", false}, {u"8k", false}, {u"2147483648", false},
    };
    for (const auto& c : cases) {
        TSettingsEntry in = ValidEntry(), out = ValidEntry();
        in.InBufSizeText = c.text;
        out.OutBufSizeText = c.text;
        const auto inFailure = Check(in), outFailure = Check(out);
        EXPECT_EQ(!inFailure, c.passes) << Rtl::ToUtf8(c.text);
        EXPECT_EQ(!outFailure, c.passes) << Rtl::ToUtf8(c.text);
        if (inFailure) { EXPECT_EQ(inFailure->Message, 33); }
        if (outFailure) { EXPECT_EQ(outFailure->Message, 34); }
    }
}

// Baud takes the leading number and ignores what follows ("1 200" gives 1, "fast" gives 0). The
// number is limited to the signed 32-bit range and then read as an unsigned 32-bit value: "-1"
// gives 4294967295, "99999999999" becomes 2147483647, and "-99999999999" becomes -2147483648, read
// as 2147483648. Only blank text fails.
TEST(SettingsChecksTest, BaudTakesTheLeadingNumberAndOnlyBlankFails)
{
    const struct {
        const char16_t* text;
        unsigned long baud;
    } cases[] = {
        {u" 19200 ", 19200}, {u"19200", 19200}, {u"fast", 0}, {u"19200bps", 19200}, {u"+9600", 9600},
        {u"-1", 4294967295ul}, {u"\t250000\n", 250000}, {u"99999999999", 2147483647ul}, {u"-99999999999", 2147483648ul},
        {u"1 200", 1},
    };
    for (const auto& c : cases) {
        TSettingsEntry e = ValidEntry();
        e.BaudText = c.text;
        TSettingsValues v;
        ASSERT_FALSE(CheckSettings(e, v)) << Rtl::ToUtf8(c.text);
        EXPECT_EQ(v.Baud, c.baud) << Rtl::ToUtf8(c.text);
    }
    for (const char16_t* blank : {u"", u"   ", u"\t\r\n"}) {
        TSettingsEntry e = ValidEntry();
        e.BaudText = blank;
        const auto failure = Check(e);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->Field, TSettingsField::Baud);
        EXPECT_EQ(failure->Message, 18);
    }
}

// The output buffer text "1" fails the last check, and the values object keeps what it held
// before, so no earlier field was written either.
TEST(SettingsChecksTest, FailureLeavesTheValuesUntouched)
{
    TSettingsEntry e = ValidEntry();
    e.OutBufSizeText = u"1";
    TSettingsValues v;
    v.PortName = u"keep";
    ASSERT_TRUE(CheckSettings(e, v));
    EXPECT_EQ(v.PortName, u"keep");
}
