#include <gtest/gtest.h>

#include <string>

#include "tool/common/ModbusFrame.h"

using Rtl::UnicodeString;

using namespace Kestrion;

namespace {

UnicodeString FrameText(std::u16string_view request)
{
    const auto bytes = RequestBytes(request);
    return bytes ? HexText(FrameWithCrc(*bytes)) : u"<none>";
}

}  // namespace

TEST(ModbusFrameTest, Crc16IsTheModbusCheck)
{
    const std::string digits = "123456789";
    EXPECT_EQ(Crc16(reinterpret_cast<const std::uint8_t*>(digits.data()), digits.size()), 0x4B37);
    EXPECT_EQ(Crc16(TBytes{}, 0), 0xFFFF);
    const TBytes frame{0x01, 0x01, 0x00, 0x00, 0x00, 0x08, 0x3D, 0xCC};
    EXPECT_EQ(Crc16(frame, 6), 0xCC3D);
    EXPECT_EQ(Crc16(frame, frame.size()), 0);
    EXPECT_EQ(Crc16(frame, 3), Crc16(TBytes{0x01, 0x01, 0x00}, 3)) << "only the first count bytes count";
}

TEST(ModbusFrameTest, RequestTextGivesTheFrameWithItsCrcLowByteFirst)
{
    struct Case {
        std::u16string_view request;
        std::u16string_view frame;
    } cases[] = {
        {u"01 01 00 00 00 08 ", u"01 01 00 00 00 08 3D CC "},
        {u"010100000008", u"01 01 00 00 00 08 3D CC "},
        {u"0101 0000 0008", u"01 01 00 00 00 08 3D CC "},
        {u"01,01,00,00,00,08", u"01 01 00 00 00 08 3D CC "},
        {u"01\r\n01\t00 00 00 08", u"01 01 00 00 00 08 3D CC "},
        {u"01 03 00 00 00 01", u"01 03 00 00 00 01 84 0A "},
        {u"ab", u"AB FE FF "},
        {u"01 0", u"01 7E 80 "},
        {u"0x01 0x03", u"00 10 03 3C 01 "},
        {u"5", u"FF FF "},
        {u"０１ 01 ＧＧ 03", u"01 03 40 21 "},  // full-width characters are not digits
        {u"", u"<none>"},
        {u"   ", u"<none>"},
        {u"xyz ghij", u"<none>"},
        {u"\r\n", u"<none>"},
    };
    for (const auto& c : cases) EXPECT_EQ(FrameText(c.request), c.frame) << Rtl::ToUtf8(UnicodeString(c.request));
}

TEST(ModbusFrameTest, LongRequestsAreCoveredWhole)
{
    const TBytes frame = FrameWithCrc(*RequestBytes(UnicodeString(400, u'0')));
    ASSERT_EQ(frame.size(), 202u);
    EXPECT_EQ(frame[200], 0xF7);
    EXPECT_EQ(frame[201], 0x92);
    EXPECT_EQ(Crc16(frame, frame.size()), 0);
    EXPECT_EQ(HexText(frame).size(), 3 * frame.size());
}

TEST(ModbusFrameTest, ReplyLengthFollowsTheFunctionCode)
{
    const auto frame = [](std::u16string_view request) { return FrameWithCrc(*RequestBytes(request)); };
    struct Case {
        std::u16string_view request;
        std::optional<int> expected;
    } cases[] = {
        {u"01 01 00 00 00 08", 6},
        {u"01 01 00 00 00 0A", 7},
        {u"01 01 00 00 00 10", 7},
        {u"01 01 00 00 00 11", 8},
        {u"01 02 00 00 00 01", 6},
        {u"01 03 00 00 00 0A", 25},
        {u"01 04 00 00 00 01", 7},
        {u"01 03 00 00 01 00", 517},  // the high byte of the quantity counts
        {u"01 05 00 00 FF 00", 8},
        {u"01 06 00 01 00 03", 8},
        {u"01 0F 00 00 00 0A 02 FF 03", 8},
        {u"01 10 00 00 00 02 04 00 01 00 02", 8},
        {u"01 14 0E 06 00 04 00 01 00 02", 14},
        {u"01 14 00", 0},
        {u"01 15 0D 06 00 04 00 07 00 03 06 AF 04 BE 10 0D", 18},
        {u"01 16 00 04 00 F2 00 25", 10},
        {u"01 17 00 03 00 06 00 0E 00 03 06 00 FF 00 FF 00 FF", 17},
        {u"01 2B 0E 01 00", 128},
        {u"01 07", std::nullopt},
        {u"01 81 02", std::nullopt},
        {u"5", std::nullopt},              // only the CRC: FF FF
        {u"01 03 00 00", std::nullopt},  // the fifth and sixth bytes would be the CRC
        {u"01 01 00 00 00", std::nullopt},
        {u"01 14", std::nullopt},
        {u"01", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(DerivedReplyLength(frame(c.request)), c.expected) << Rtl::ToUtf8(UnicodeString(c.request));
    EXPECT_EQ(DerivedReplyLength(TBytes{}), std::nullopt);
    EXPECT_EQ(DerivedReplyLength(TBytes{0x01}), std::nullopt);
}

TEST(ModbusFrameTest, ReadSizeCutsOnlyAtMeaningfulLengths)
{
    EXPECT_EQ(ReplyReadSize(4), 4u);
    EXPECT_EQ(ReplyReadSize(1), 1u);
    EXPECT_EQ(ReplyReadSize(8192), 8192u);
    EXPECT_EQ(ReplyReadSize(0), 8192u) << "nothing expected yet: the package is taken whole";
    EXPECT_EQ(ReplyReadSize(-5), 8192u);
    EXPECT_EQ(ReplyReadSize(100000), 8192u) << "never more than the receive buffer";
}

TEST(ModbusFrameTest, IntervalRangeIsCheckedUnsigned)
{
    EXPECT_TRUE(IntervalAccepted(1));
    EXPECT_TRUE(IntervalAccepted(65000));
    EXPECT_FALSE(IntervalAccepted(0));
    EXPECT_FALSE(IntervalAccepted(65001));
    EXPECT_FALSE(IntervalAccepted(static_cast<std::uint32_t>(-5)));
}

TEST(ModbusFrameTest, LogLinesCarryTheBytesAndTheCheck)
{
    EXPECT_EQ(SendLogLine(TBytes{0x01, 0x01, 0x00, 0x00, 0x00, 0x08, 0x3D, 0xCC}), u"TX:01 01 00 00 00 08 3D CC ");
    const std::uint8_t good[] = {0x01, 0x01, 0x01, 0x00, 0x51, 0x88};
    EXPECT_EQ(ReceiveLogLine(good, 6, Crc16(good, 6)), u"RX:01 01 01 00 51 88 ");
    const std::uint8_t bad[] = {0x01, 0x01, 0x01, 0x00, 0x51, 0x89};
    EXPECT_EQ(ReceiveLogLine(bad, 6, Crc16(bad, 6)), u"RX:01 01 01 00 51 89 [数据校验失败]");
    EXPECT_EQ(ReceiveLogLine(good, 4, Crc16(good, 4)), u"RX:01 01 01 00 [数据校验失败]");
}

// Replies joined in one received block are parted where each one checks at the expected length
// (or as an exception reply); only what does not check is left as one failing piece.
TEST(ModbusFrameTest, JoinedRepliesArePartedWhereEachChecks)
{
    // 01 03 02 00 2A 39 9B: a reply of 7 bytes; 01 83 02 C0 F1: an exception reply.
    struct Case {
        const char16_t* block;
        std::size_t readSize;
        std::optional<std::size_t> replyLength;
        std::vector<TReplyPiece> pieces;
    } cases[] = {
        {u"01 03 02 00 2A 39 9B", 8192, 7, {{0, 7}}},
        {u"01 03 02 00 2A 39 9B 01 03 02 00 2A 39 9B 01 03 02 00 2A 39 9B", 8192, 7, {{0, 7}, {7, 7}, {14, 7}}},
        {u"01 03 02 00 2A 39 9B 01 03 02 00 2A 39 9B", 7, 7, {{0, 7}, {7, 7}}},
        // A run with a broken end: the good ones stand, the rest fails once.
        {u"01 03 02 00 2A 39 9B 01 03 02 00 2A 39 9B 01 03 02", 8192, 7, {{0, 7}, {7, 7}, {14, 3}}},
        {u"01 03 02 00 2A 39 9B 01 83 02 C0 F1 01 03 02 00 2A 39 9B", 8192, 7, {{0, 7}, {7, 5}, {12, 7}}},
        // No expected length: a block that checks whole is one reply, else it stays whole.
        {u"01 03 02 00 2A 39 9B 01 03 02 00 2A 39 9B", 8192, std::nullopt, {{0, 14}}},
        {u"01 83 02 C0 F1", 8192, 7, {{0, 5}}},
        // A reply longer than the read size is cut to it and fails, as a single reply always was.
        {u"01 01 01 00 51 88", 4, 4, {{0, 4}}},
        {u"01 01 01 00 51 89", 8192, 6, {{0, 6}}},
        {u"01 02", 8192, std::nullopt, {{0, 2}}},
        // A bad start is not searched past: what follows it is part of the failed piece.
        {u"FF 01 03 02 00 2A 39 9B", 8192, 7, {{0, 8}}},
    };
    for (const Case& c : cases) {
        const TBytes block = *RequestBytes(c.block);
        EXPECT_EQ(SplitReplies(block.data(), block.size(), c.readSize, c.replyLength), c.pieces)
            << Rtl::ToUtf8(c.block) << " / " << c.readSize;
    }
}
