/*
 * Tells a Modbus RTU frame's length from its leading bytes: a request by function code and byte
 * count, a reply by exception flag, function code and byte count, and a reply's end once its check
 * code holds. Each function returns 0 when it cannot tell.
 */
#include "tool/common/ModbusLengths.h"

#include "tool/common/ModbusCrc.h"

namespace Kestrion {

namespace {

// The fixed part of a frame around its data: address, function code, byte count, check code.
constexpr std::size_t kByteCountFrame = 5;
constexpr std::size_t kEchoLength = 8;  // address, function, two words, check code

}  // namespace

std::size_t RequestLength(const std::uint8_t* frame, std::size_t available)
{
    if (available < 2) return 0;
    switch (frame[1]) {
    case 1: case 2: case 3: case 4: case 5: case 6: return kEchoLength;
    // The byte count of functions 15 and 16 is the seventh byte, after address, function, start
    // and quantity: a count of 4 gives 9 + 4 = 13.
    case 15: case 16: return available > 6 ? 9 + std::size_t{frame[6]} : 0;
    // Function 23 carries two start-and-quantity pairs before its byte count, so the count is the
    // eleventh byte and the fixed part is 13.
    case 23: return available > 10 ? 13 + std::size_t{frame[10]} : 0;
    default: return 0;
    }
}

std::size_t ReplyLength(const std::uint8_t* frame, std::size_t available)
{
    if (available < 2) return 0;
    // Tested before the switch, so any code with the high bit set, known function or not, gives 5.
    if (frame[1] & kExceptionFlag) return kExceptionReplyLength;
    switch (frame[1]) {
    case 1: case 2: case 3: case 4: case 23: return available > 2 ? kByteCountFrame + frame[2] : 0;
    case 5: case 6: case 15: case 16: return kEchoLength;
    default: return 0;
    }
}

std::size_t KnownReplyEnd(std::uint8_t function, std::size_t expected, const std::uint8_t* reply, std::size_t count)
{
    const std::size_t length =
        count >= 2 && reply[1] == (function | kExceptionFlag) ? kExceptionReplyLength : expected;
    // A zero length means the end is not known yet, so it must not match an empty reply.
    return length > 0 && count >= length && ModbusCrc16(reply, length) == 0 ? length : 0;
}

}  // namespace Kestrion
