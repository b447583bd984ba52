#pragma once
// The tool's pure pieces, shared by the window and by kestrion-cli: the CRC-16 of Modbus RTU,
// turning request text into a frame, the hexadecimal text of bytes, the reply length that a
// request's function code implies, the send-interval range and the log lines.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/rtl/UnicodeString.h"

namespace Kestrion {

using Rtl::UnicodeString;

using TBytes = std::vector<std::uint8_t>;

// The tool's own texts.
inline constexpr char16_t kMsgNoValidDigit[] = u"目标字串为空或无有效字符！";
inline constexpr char16_t kMsgFillExpectedBytes[] = u"建议填写预计接收的字节数！";
inline constexpr char16_t kCheckFailedMark[] = u"[数据校验失败]";

// The most bytes one reply package can hold: the package size the tool sets and the size of
// its receive buffer.
inline constexpr int kReceiveBufferSize = 8192;

// The tool's name for the Modbus check code (ModbusCrc.h) of the first `count` bytes. Over a
// frame that carries its own CRC (low byte first) the result is 0.
std::uint16_t Crc16(const std::uint8_t* bytes, std::size_t count);
std::uint16_t Crc16(const TBytes& bytes, std::size_t count);

// The bytes that the hexadecimal digits of a request text stand for: every character other than
// 0-9, A-F, a-f is skipped, the digits are paired from the start and an odd last digit is
// dropped. Empty optional when the text holds no digit at all (a single digit gives no byte).
std::optional<TBytes> RequestBytes(std::u16string_view text);

// The data bytes followed by their CRC-16, low byte first.
TBytes FrameWithCrc(TBytes data);

// Two upper-case hexadecimal digits and one space per byte: {0x01, 0xAB} gives "01 AB ".
UnicodeString HexText(const std::uint8_t* bytes, std::size_t count);
UnicodeString HexText(const TBytes& bytes);

// Whether the frame is a broadcast: addressed to 0, which every slave carries out and none
// answers.
bool IsBroadcast(const TBytes& frame);

// How many bytes the reply to `frame` (CRC included) will have, from its function code (second
// byte) and, where the function needs it, its quantity (fifth and sixth bytes) or its third
// byte. Empty optional for a function code the tool does not know and for a frame whose request
// bytes (the frame less its CRC) are too few to carry the bytes the function's rule reads.
std::optional<int> DerivedReplyLength(const TBytes& frame);

// How many bytes to take from one reply package for an expected length: the length itself when
// it lies in 1..kReceiveBufferSize, otherwise the whole package (0 means nothing was expected,
// negative or oversized numbers cannot be meant as a cut).
std::size_t ReplyReadSize(int expectedReplyLength);

// One reply cut from a received block: where it starts and how long it is.
struct TReplyPiece {
    std::size_t Offset = 0;
    std::size_t Length = 0;
    friend bool operator==(const TReplyPiece&, const TReplyPiece&) = default;
};

// The replies that a received block of `count` bytes holds, in order. Replies that followed one
// another too closely for a silence to part them arrive as one block: from its start, the rest
// of the block is one reply when it is no longer than readSize and passes its check; else a
// reply of replyLength bytes (the expected length, when one is known and no more than readSize)
// or a 5-byte exception reply is taken when it passes its check; else what is left, cut to
// readSize, is the last piece (and fails its check). So a block that is one reply gives one
// piece, and only what does not check fails.
std::vector<TReplyPiece> SplitReplies(const std::uint8_t* bytes, std::size_t count, std::size_t readSize,
                                      std::optional<std::size_t> replyLength);

// The longest send interval, in milliseconds.
inline constexpr int kMaxInterval = 65000;

// Whether a send interval in milliseconds is taken: 1 to kMaxInterval, compared as unsigned.
bool IntervalAccepted(std::uint32_t interval);

// The log line of a sent frame: "TX:" and the frame's hexadecimal text.
UnicodeString SendLogLine(const TBytes& frame);
// The log line of a received reply whose bytes gave `crcValue`: "RX:", the hexadecimal text and,
// when the check value is not 0, the check-failed mark.
UnicodeString ReceiveLogLine(const std::uint8_t* bytes, std::size_t count, std::uint16_t crcValue);

}  // namespace Kestrion
