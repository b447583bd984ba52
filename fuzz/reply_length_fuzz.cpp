// The reply length the tool derives from a request frame (CRC included), on frames of any
// length and content.
//
// Checked on every input:
// - nothing is read beyond the frame (the frame is handed over in a buffer of its exact size);
// - the result depends on the request bytes only: the two CRC bytes at the end change nothing;
// - a result is a length from 0 to the largest reply of the function: for reads of bits and
//   registers the exact length the quantity gives, for the other functions at most the frame's
//   own length or 255;
// - the bytes taken from one reply package for that length lie within the receive buffer.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "tool/common/ModbusFrame.h"

namespace {

using Kestrion::TBytes;

void Check(bool condition)
{
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TBytes frame(data, data + size);
    const auto length = Kestrion::DerivedReplyLength(frame);
    if (size >= 2) {
        TBytes otherCrc = frame;
        otherCrc[size - 1] ^= 0xA5;
        otherCrc[size - 2] ^= 0x5A;
        Check(Kestrion::DerivedReplyLength(otherCrc) == length);
    }
    if (!length) return 0;
    Check(size >= 4 && *length >= 0);
    const int quantity = size >= 8 ? frame[4] << 8 | frame[5] : -1;
    switch (frame[1]) {
        case 1:
        case 2: Check(quantity >= 0 && *length == (quantity + 7) / 8 + 5); break;
        case 3:
        case 4:
        case 23: Check(quantity >= 0 && *length == 2 * quantity + 5); break;
        default: Check(*length <= std::max<int>(static_cast<int>(size), 255)); break;
    }
    const std::size_t take = Kestrion::ReplyReadSize(*length);
    Check(take >= 1 && take <= static_cast<std::size_t>(Kestrion::kReceiveBufferSize));
    return 0;
}
