/*
 * Helpers around raw Modbus frames. They parse typed hex into bytes, append and check CRCs, print
 * hex and log lines, and derive a request's expected reply length. SplitReplies uses that expected
 * length and the read size from ReplyReadSize to cut a received burst into reply pieces, keeping a
 * piece only where its check code holds.
 */
#include "tool/common/ModbusFrame.h"

#include <algorithm>

#include "tool/common/ModbusCrc.h"
#include "platform/rtl/SysUtils.h"

using Rtl::HexDigitValue;
using Rtl::IntToHex;
using Rtl::UnicodeString;

namespace Kestrion {

// Always starts the check from 0xFFFF.
std::uint16_t Crc16(const std::uint8_t* bytes, std::size_t count)
{
    return ModbusCrc16(bytes, count);
}

std::uint16_t Crc16(const TBytes& bytes, std::size_t count)
{
    return Crc16(bytes.data(), count);
}

// Characters that are not hex digits are skipped, and digits pair up into bytes: "01 0a,3" gives
// 0x01 0x0A, and the lone final 3 is dropped.
std::optional<TBytes> RequestBytes(std::u16string_view text)
{
    TBytes bytes;
    bool anyDigit = false;
    int high = -1;
    for (const char16_t c : text) {
        const int value = HexDigitValue(c);
        if (value < 0) continue;
        anyDigit = true;
        if (high < 0) {
            high = value;
        } else {
            bytes.push_back(static_cast<std::uint8_t>(high << 4 | value));
            high = -1;
        }
    }
    // A text with no hex digit at all gives none; a single digit gives an empty frame.
    if (!anyDigit) return std::nullopt;
    return bytes;
}

// data is taken by value, grown by two bytes, and the CRC is written into them.
TBytes FrameWithCrc(TBytes data)
{
    const std::size_t length = data.size();
    data.resize(length + 2);
    AppendModbusCrc(data.data(), length);
    return data;
}

// Every byte is followed by a space, the last one included.
UnicodeString HexText(const std::uint8_t* bytes, std::size_t count)
{
    UnicodeString text;
    text.reserve(count * 3);
    for (std::size_t i = 0; i < count; ++i) {
        text += IntToHex(bytes[i], 2);
        text += u' ';
    }
    return text;
}

UnicodeString HexText(const TBytes& bytes)
{
    return HexText(bytes.data(), bytes.size());
}

// Counts the CRC in the length. For reading 10 coils, (10+7)/8+5 = 7: address, function, byte
// count, 2 data bytes and 2 CRC bytes. For 10 registers it gives 2*10+5 = 25.
std::optional<int> DerivedReplyLength(const TBytes& frame)
{
    // The fields read must be request bytes, not the CRC at the end.
    const auto n = static_cast<int>(frame.size());
    const int dataLength = n - 2;
    // At least address and function must come before the CRC.
    if (dataLength < 2) return std::nullopt;
    const auto quantity = [&]() -> std::optional<int> {
        // The quantity sits at bytes 4–5, which must lie before the CRC.
        if (dataLength < 6) return std::nullopt;
        return frame[4] << 8 | frame[5];
    };
    switch (frame[1]) {
        case 1:  // Read Coils
        case 2:  // Read Discrete Inputs
            if (const auto q = quantity()) return (*q + 7) / 8 + 5;
            return std::nullopt;
        case 3:   // Read Holding Registers
        case 4:   // Read Input Registers
        case 23:  // Read/Write Multiple Registers (q: the read quantity)
            if (const auto q = quantity()) return 2 * *q + 5;
            return std::nullopt;
        case 5:   // Write Single Coil: the reply echoes the request
        case 6:   // Write Single Register
        case 21:  // Write File Record
        case 22:  // Mask Write Register
            // The reply is expected to be as long as the request.
            return n;
        case 15:  // Write Multiple Coils
        case 16:  // Write Multiple Registers
            // Address, function, start, quantity and 2 CRC bytes.
            return 8;
        case 20:  // Read File Record
            if (dataLength < 3) return std::nullopt;
            // The request's byte count at byte 2 is used as the length.
            return frame[2];
        case 43:  // Encapsulated Interface Transport
            return 128;
        default:
            return std::nullopt;
    }
}

std::size_t ReplyReadSize(int expectedReplyLength)
{
    // A length outside 1 to kReceiveBufferSize, such as 0 or a negative value, falls back to the
    // whole buffer.
    if (expectedReplyLength >= 1 && expectedReplyLength <= kReceiveBufferSize) return static_cast<std::size_t>(expectedReplyLength);
    return kReceiveBufferSize;
}

std::vector<TReplyPiece> SplitReplies(const std::uint8_t* bytes, std::size_t count, std::size_t readSize,
                                      std::optional<std::size_t> replyLength)
{
    constexpr std::size_t kExceptionReplyLength = 5;
    constexpr std::uint8_t kExceptionFlag = 0x80;
    const auto checks = [&](std::size_t at, std::size_t length) { return Crc16(bytes + at, length) == 0; };
    std::vector<TReplyPiece> pieces;
    std::size_t at = 0;
    while (at < count) {
        const std::size_t rest = count - at;
        // The remainder is kept as the last piece when it fits in readSize and its check holds.
        if (rest <= readSize && checks(at, rest)) {
            pieces.push_back({at, rest});
            break;
        }
        std::size_t length = 0;
        // Otherwise the expected length is tried first and then a 5-byte exception reply. With
        // count 12, replyLength 7 and readSize 7: rest 12 > 7, the first 7 bytes check out as
        // {0,7}, and then the 5 that remain form {7,5}.
        if (replyLength && *replyLength >= 1 && *replyLength <= readSize && *replyLength <= rest && checks(at, *replyLength)) {
            length = *replyLength;
        } else if (rest >= kExceptionReplyLength && (bytes[at + 1] & kExceptionFlag) && checks(at, kExceptionReplyLength)) {
            length = kExceptionReplyLength;
        }
        if (length == 0) {
            // Nothing checks out, so the rest, capped at readSize, is the last piece.
            pieces.push_back({at, std::min(rest, readSize)});
            break;
        }
        pieces.push_back({at, length});
        at += length;
    }
    return pieces;
}

bool IsBroadcast(const TBytes& frame)
{
    // Address 0 is the broadcast address.
    return !frame.empty() && frame[0] == 0;
}

bool IntervalAccepted(std::uint32_t interval)
{
    // kMaxInterval is the upper bound; 0 is rejected.
    return interval >= 1 && interval <= static_cast<std::uint32_t>(kMaxInterval);
}

UnicodeString SendLogLine(const TBytes& frame)
{
    return u"TX:" + HexText(frame);
}

UnicodeString ReceiveLogLine(const std::uint8_t* bytes, std::size_t count, std::uint16_t crcValue)
{
    UnicodeString line = u"RX:" + HexText(bytes, count);
    // A nonzero crcValue marks the line with kCheckFailedMark.
    if (crcValue != 0) line += kCheckFailedMark;
    return line;
}

}  // namespace Kestrion
