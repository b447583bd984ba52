/*
 * Checks the rules that tell where a Modbus request or reply ends from its function code and,
 * where there is one, its byte count, and the test that accepts a reply's end only once its check
 * code holds. Frame appends the two check-code bytes and Hex gives the bytes as written, so Hex
 * cases stand for frames still arriving. A length of 0 means the bytes so far cannot tell it.
 */
#include <gtest/gtest.h>

#include "tests/tool/ModbusBytes.h"
#include "tool/common/ModbusLengths.h"

using namespace Kestrion;
using namespace ModbusTest;

TEST(RequestLengthTest, FromTheFunctionCodeAndTheByteCount)
{
    // Fixed requests are six bytes plus two check bytes, 8 in all; for 0F the count 01 follows 7
    // header bytes, giving 7 + 1 + 2 = 10; for 10 it is 7 + 4 + 2 = 13; for 17 the count follows
    // 11 bytes, giving 11 + 2 + 2 = 15.
    const struct {
        Bytes frame;
        std::size_t length;
    } cases[] = {
        {Frame("01 01 0000 000A"), 8}, {Frame("01 02 0000 0008"), 8}, {Frame("01 03 0000 0002"), 8},
        {Frame("01 04 0001 0001"), 8}, {Frame("01 05 0001 FF00"), 8}, {Frame("01 06 0002 ABCD"), 8},
        {Frame("01 0F 0008 0003 01 05"), 10},
        {Frame("01 10 0003 0002 04 000A 0102"), 13},
        {Frame("01 17 0001 0004 0005 0001 02 7777"), 15},
        {Frame("01 07"), 0},          // a function not served
        {Hex("01 10 0003 0002"), 0},  // the byte count not there yet
        {Hex("01"), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(RequestLength(c.frame.data(), c.frame.size()), c.length) << ToHex(c.frame);
}

TEST(ReplyLengthTest, FromTheFunctionCodeAndTheByteCount)
{
    // Read replies are address, function and count plus the counted bytes and the check code, so a
    // count of 02 gives 3 + 2 + 2 = 7; writes echo six bytes, giving 8; a function byte with its
    // top bit set is a 5-byte exception, known from two bytes.
    const struct {
        Bytes frame;
        std::size_t length;
    } cases[] = {
        {Frame("01 01 02 55 01"), 7},
        {Frame("01 02 01 49"), 6},
        {Frame("01 03 04 0000 0001"), 9},
        {Frame("01 04 02 1005"), 7},
        {Frame("01 17 02 7777"), 7},
        {Frame("01 05 0001 FF00"), 8}, {Frame("01 06 0002 ABCD"), 8},
        {Frame("01 0F 0008 0003"), 8}, {Frame("01 10 0003 0002"), 8},
        {Frame("01 83 02"), 5},  // an exception, whatever the function
        {Frame("01 C1 01"), 5},
        {Hex("01 03"), 0},       // the byte count not there yet
        {Hex("01 83"), 5},       // an exception needs no more
        {Frame("01 07 00"), 0},  // a function whose reply the rules here do not know
        {Hex("01"), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(ReplyLength(c.frame.data(), c.frame.size()), c.length) << ToHex(c.frame);
}

TEST(KnownReplyEndTest, TheKnownLengthOnceItsCheckCodeHolds)
{
    const Bytes reply = Frame("01 03 02 00 2A");  // 7 bytes
    const Bytes exception = Frame("01 83 02");
    const auto join = [](Bytes a, const Bytes& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // The function asked and the expected length (0 when unknown) go in; the expected length comes
    // out only where the check code holds over it, 5 for an exception carrying the asked function
    // plus 0x80, and 0 otherwise.
    const struct {
        const char* what;
        std::uint8_t function;
        std::size_t expected;
        Bytes received;
        std::size_t end;
    } cases[] = {
        {"the whole reply", 3, 7, reply, 7},
        {"part of it", 3, 7, Bytes(reply.begin(), reply.end() - 1), 0},
        {"more than the reply: it ends at its length", 3, 7, join(reply, Hex("FF FF")), 7},
        {"the check code fails at the length", 3, 7, join(Hex("01 03 02 00 2B"), Hex("00 00")), 0},
        {"the length not known", 3, 0, reply, 0},
        {"an exception reply to the function asked", 3, 7, exception, 5},
        {"an exception reply, the length not known", 0x41, 0, Frame("01 C1 01"), 5},
        {"an exception reply to another function is no exception reply here", 4, 7, exception, 0},
        {"an exception reply not whole yet", 3, 7, Hex("01 83 02"), 0},
        {"nothing yet", 3, 7, Bytes{}, 0},
        {"one byte", 3, 7, Hex("01"), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KnownReplyEnd(c.function, c.expected, c.received.data(), c.received.size()), c.end) << c.what;
}
