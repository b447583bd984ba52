/*
 * Checks StrToInt's accepted forms and its error text, IntToHex's padding, and which characters
 * Trim strips.
 */
#include <gtest/gtest.h>

#include "platform/rtl/SysUtils.h"

using Rtl::EConvertError;
using Rtl::IntToHex;
using Rtl::StrToInt;
using Rtl::Trim;
using Rtl::UnicodeString;

TEST(SysUtilsTest, StrToIntTakesWholeNumbers)
{
    // Accepted forms are an optional sign, leading blanks, and decimal digits or hex after $, 0x
    // or X. Hex is read as 32 bits, so $FFFFFFFF wraps to -1, while decimal must fit in int.
    struct Case {
        UnicodeString text;
        int value;
    } cases[] = {
        {u"100", 100}, {u"0", 0}, {u"00", 0}, {u"-5", -5}, {u"+7", 7}, {u"  42", 42}, {u"65001", 65001},
        {u"2147483647", 2147483647}, {u"-2147483648", -2147483647 - 1}, {u"$1F", 31}, {u"0x1f", 31},
        {u"X10", 16}, {u"$FFFFFFFF", -1}, {u"-$10", -16},
    };
    for (const auto& c : cases) EXPECT_EQ(StrToInt(c.text), c.value) << Rtl::ToUtf8(c.text);
}

TEST(SysUtilsTest, StrToIntRefusesEverythingElseWithTheTextInTheMessage)
{
    // Refused are trailing or inner blanks, a tab before the digits, a bare sign or prefix,
    // full-width digits, a fraction, and any value past 32 bits. Each refusal quotes the text in
    // its message.
    for (const UnicodeString text : {u"", u"   ", u"abc", u"12 ", u"1 2", u"-", u"$", u"0x", u"2147483648",
                                     u"-2147483649", u"$100000000", u"１２", u"1.5", u"\t1"}) {
        try {
            StrToInt(text);
            ADD_FAILURE() << "accepted " << Rtl::ToUtf8(text);
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message, u"'" + text + u"' is not a valid integer value");
        }
    }
}

TEST(SysUtilsTest, IntToHexGivesUpperCaseDigitsPaddedToTheWidth)
{
    EXPECT_EQ(IntToHex(0, 2), u"00");
    EXPECT_EQ(IntToHex(0xAB, 2), u"AB");
    EXPECT_EQ(IntToHex(0x5, 2), u"05");
    EXPECT_EQ(IntToHex(0x1234, 2), u"1234");
    // -1 prints as its 32-bit pattern. The width is a minimum, so 0x1234 keeps all four digits.
    EXPECT_EQ(IntToHex(-1, 2), u"FFFFFFFF");
}

TEST(SysUtilsTest, TrimDropsBlanksAndControlsAtBothEnds)
{
    EXPECT_EQ(Trim(u"  ttyUSB0\t\r\n"), u"ttyUSB0");
    EXPECT_EQ(Trim(u"a b"), u"a b");
    EXPECT_EQ(Trim(u" \t "), u"");
    EXPECT_EQ(Trim(u"　x　"), u"　x　");  // ideographic spaces are not blanks here
}
