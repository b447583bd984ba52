// The time written bytes take on the wire, which the write thread's RTS toggle waits out where
// the device cannot see its transmitter: the character time of each framing, and the end of
// the line's last byte, given the times the driver took each write (an injected clock).
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "comm/internal/WireTime.h"

namespace {

using OrvaneComm32::TWireTime;
using std::chrono::nanoseconds;

Serial::DCB Framing(std::uint32_t baud, std::uint8_t byteSize, std::uint8_t parity, std::uint8_t stopBits)
{
    Serial::DCB dcb;
    dcb.BaudRate = baud;
    dcb.ByteSize = byteSize;
    dcb.Parity = parity;
    dcb.StopBits = stopBits;
    return dcb;
}

TEST(WireTimeTest, CharacterIsStartDataParityAndStopBitsRoundedUp)
{
    const struct {
        Serial::DCB dcb;
        long long ns;
    } cases[] = {
        {Framing(9600, 8, Serial::NOPARITY, Serial::ONESTOPBIT), 1'041'667},      // 10 bits
        {Framing(9600, 8, Serial::EVENPARITY, Serial::ONESTOPBIT), 1'145'834},    // 11
        {Framing(9600, 8, Serial::NOPARITY, Serial::TWOSTOPBITS), 1'145'834},     // 11
        {Framing(9600, 7, Serial::MARKPARITY, Serial::TWOSTOPBITS), 1'145'834},   // 11
        {Framing(1200, 5, Serial::NOPARITY, Serial::ONE5STOPBITS), 6'666'667},    // 8: one and a half as two
        {Framing(115200, 8, Serial::NOPARITY, Serial::ONESTOPBIT), 86'806},
        {Framing(0, 8, Serial::NOPARITY, Serial::ONESTOPBIT), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(TWireTime::Character(c.dcb).count(), c.ns) << c.dcb.BaudRate << " " << int(c.dcb.ByteSize);
}

TEST(WireTimeTest, LineIsFreeOneCharacterAfterTheLastByteWritten)
{
    constexpr nanoseconds c(1'000'000);
    const TWireTime::Clock::time_point t0{std::chrono::seconds(1000)};
    struct Write {
        std::uint32_t bytes;
        nanoseconds at;  // after t0
    };
    const struct {
        const char* what;
        std::vector<Write> writes;
        nanoseconds free;  // after t0
    } cases[] = {
        {"one write", {{10, {}}}, 11 * c},
        {"chunks written one after another queue behind each other", {{512, {}}, {512, nanoseconds(1000)}, {276, nanoseconds(2000)}}, 1301 * c},
        {"a write after the line fell silent starts afresh", {{10, {}}, {10, 100 * c}}, 111 * c},
        {"a write while the line is busy waits its turn", {{10, {}}, {5, 4 * c}}, 16 * c},
        {"nothing written", {}, c - (t0 - TWireTime::Clock::time_point{})},
    };
    for (const auto& k : cases) {
        TWireTime wire(c);
        for (const Write& w : k.writes) wire.Written(w.bytes, t0 + w.at);
        EXPECT_EQ((wire.LineFree() - t0).count(), k.free.count()) << k.what;
    }
}

}  // namespace
