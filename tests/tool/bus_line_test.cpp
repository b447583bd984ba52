/*
 * Checks the model of a shared line. Bytes that members write leave it one character time apart. A
 * member's later write queues behind its earlier one. Bytes from different members that overlap in
 * time come out flagged as collided. Pending counts a member's bytes still on the line, and noise
 * changes bytes at a given rate. Each case builds a new line, replays its writes, then compares
 * what Take delivers up to a time and what NextEnd reports after it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tool/bus/BusLine.h"

using namespace Kestrion;
using std::chrono::microseconds;

namespace {

using TClock = TBusLine::TClock;
const TClock::time_point t0{};
// With one character lasting 1000 us, a byte written at t0 leaves at t0 + 1000 us.
constexpr microseconds kChar{1000};  // one character on the line

// One write: member, bytes, when (from t0).
struct Write {
    std::size_t from;
    std::vector<std::uint8_t> bytes;
    microseconds at;
};

// What left the line, as "member:byte" with "!" for a collided byte.
std::string Gone(const std::vector<TBusLine::TDelivery>& gone)
{
    std::string text;
    for (const auto& d : gone) {
        char item[16];
        // A clean byte gives "0:01 " and a collided one "0:FE! "; every item ends in a space, so
        // the expected strings do too.
        std::snprintf(item, sizeof item, "%zu:%02X%s ", d.From, d.Byte, d.Collided ? "!" : "");
        text += item;
    }
    return text;
}

}  // namespace

TEST(BusLineTest, BytesLeaveTheLineAtItsPaceAndCollideWhenTheyOverlap)
{
    // Example, "a late write garbles only the bytes it meets": member 0's bytes occupy 0-1000,
    // 1000-2000 and 2000-3000 us, and member 1's 0x10 occupies 1000-2000. Only 0x02 and 0x10
    // overlap, so they come out flagged (as FD and EF in the expected text) while 01 and 03 stay
    // whole. In the expected strings a collided byte appears as its bitwise complement, e.g. 0x01
    // as FE.
    struct Case {
        const char* what;
        std::vector<Write> writes;
        microseconds until;      // Take(t0 + until)
        std::string gone;        // what has left by then
        microseconds nextEnd;    // when the next byte leaves after that; 0: the line is idle
    } cases[] = {
        {"a byte takes one character", {{0, {0x01}, microseconds(0)}}, microseconds(999), "", microseconds(1000)},
        {"and then it has gone", {{0, {0x01}, microseconds(0)}}, microseconds(1000), "0:01 ", microseconds(0)},
        {"a write leaves byte after byte", {{0, {0x01, 0x02, 0x03}, microseconds(0)}}, microseconds(2500), "0:01 0:02 ",
         microseconds(3000)},
        {"a member's second write waits for its first",
         {{0, {0x01, 0x02}, microseconds(0)}, {0, {0x03}, microseconds(500)}}, microseconds(2999), "0:01 0:02 ",
         microseconds(3000)},
        {"a silence the writer made stays",
         {{0, {0x01}, microseconds(0)}, {0, {0x02}, microseconds(10000)}}, microseconds(10999), "0:01 ", microseconds(11000)},
        {"two members one after the other do not collide",
         {{0, {0x01}, microseconds(0)}, {1, {0x02}, microseconds(1000)}}, microseconds(2000), "0:01 1:02 ", microseconds(0)},
        {"two members at once garble each other's bytes",
         {{0, {0x01}, microseconds(0)}, {1, {0x02}, microseconds(500)}}, microseconds(2000), "0:FE! 1:FD! ", microseconds(0)},
        {"a late write garbles only the bytes it meets",
         {{0, {0x01, 0x02, 0x03}, microseconds(0)}, {1, {0x10}, microseconds(1000)}}, microseconds(3000),
         "0:01 0:FD! 1:EF! 0:03 ", microseconds(0)},
        {"three members: the one alone stays whole",
         {{0, {0x01}, microseconds(0)}, {1, {0x02}, microseconds(100)}, {2, {0x03}, microseconds(5000)}},
         microseconds(6000), "0:FE! 1:FD! 2:03 ", microseconds(0)},
    };
    for (const Case& c : cases) {
        // Three members and the character time; the third argument is the noise rate, 0 here, as
        // the noise test varies it.
        TBusLine line(3, kChar, 0, 1);
        for (const Write& w : c.writes) line.Written(w.from, w.bytes.data(), w.bytes.size(), t0 + w.at);
        EXPECT_EQ(Gone(line.Take(t0 + c.until)), c.gone) << c.what;
        const auto next = line.NextEnd();
        // A case's nextEnd of 0 means the line must report no further end.
        if (c.nextEnd == microseconds(0)) EXPECT_FALSE(next) << c.what;
        else EXPECT_EQ(next, std::optional<TClock::time_point>(t0 + c.nextEnd)) << c.what;
    }
}

TEST(BusLineTest, PendingCountsTheMembersBytesStillOnTheLine)
{
    TBusLine line(2, kChar, 0, 1);
    const std::uint8_t bytes[] = {1, 2, 3};
    line.Written(1, bytes, 3, t0);
    EXPECT_EQ(line.Pending(0), 0u);
    EXPECT_EQ(line.Pending(1), 3u);
    // By 2000 us the bytes that end at 1000 and 2000 have left, so one of the three remains.
    line.Take(t0 + microseconds(2000));
    EXPECT_EQ(line.Pending(1), 1u);
}

TEST(BusLineTest, NoiseFlipsBitsAtItsRate)
{
    struct Case {
        double rate;
        int changedAtLeast, changedAtMost;  // of 1000 bytes
    } cases[] = {
        {0.0, 0, 0},
        {1.0, 1000, 1000},  // every bit: each byte inverted
        {0.01, 30, 200},    // 1 - 0.99^8 = 7.7 % of the bytes, bounds far beyond chance
    };
    for (const Case& c : cases) {
        TBusLine line(2, kChar, c.rate, 7);
        const std::vector<std::uint8_t> bytes(1000, 0x5A);
        line.Written(0, bytes.data(), bytes.size(), t0);
        int changed = 0, inverted = 0;
        // The last of the 1000 bytes ends at 1000 character times, so Take receives all of them.
        for (const auto& d : line.Take(t0 + 1000 * kChar)) {
            EXPECT_FALSE(d.Collided);
            // Noisy must be set exactly for the bytes that changed.
            EXPECT_EQ(d.Noisy, d.Byte != 0x5A);
            changed += d.Byte != 0x5A;
            // 0x5A with every bit flipped is 0xA5, so at rate 1.0 every byte must read 0xA5.
            inverted += d.Byte == 0xA5;
        }
        EXPECT_GE(changed, c.changedAtLeast) << c.rate;
        EXPECT_LE(changed, c.changedAtMost) << c.rate;
        if (c.rate == 1.0) EXPECT_EQ(inverted, 1000);
    }
}
