// The tool's request parser and frame builder with any request text.
//
// Checked on every input:
// - the bytes are the text's hexadecimal digits (either case, anything else passed over) taken
//   in pairs from the start, an odd last digit dropped; no bytes at all only when there is no
//   digit;
// - the frame is the bytes followed by their CRC-16, low byte first, so the check over the whole
//   frame is 0;
// - the frame's hexadecimal text is two upper-case digits and a space per byte, and parses back
//   to the frame.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tool/common/ModbusFrame.h"

namespace {

using Kestrion::TBytes;
using Rtl::UnicodeString;

void Check(bool condition)
{
    if (!condition) std::abort();
}

int DigitOf(char16_t c)
{
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // UTF-16 text from byte pairs, so that characters beyond ASCII (full-width digits among
    // them) come in too.
    std::u16string text;
    for (std::size_t i = 0; i + 1 < size; i += 2) text.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));

    std::string digits;
    for (const char16_t c : text) {
        if (DigitOf(c) >= 0) digits.push_back(static_cast<char>(DigitOf(c)));
    }
    const auto bytes = Kestrion::RequestBytes(text);
    Check(bytes.has_value() == !digits.empty());
    if (!bytes) return 0;
    Check(bytes->size() == digits.size() / 2);
    for (std::size_t i = 0; i < bytes->size(); ++i) Check((*bytes)[i] == (digits[2 * i] << 4 | digits[2 * i + 1]));

    const TBytes frame = Kestrion::FrameWithCrc(*bytes);
    Check(frame.size() == bytes->size() + 2);
    Check(TBytes(frame.begin(), frame.end() - 2) == *bytes);
    Check(Kestrion::Crc16(frame, frame.size()) == 0);

    const UnicodeString hex = Kestrion::HexText(frame);
    Check(hex.size() == 3 * frame.size());
    for (std::size_t i = 0; i < hex.size(); ++i) {
        const char16_t c = hex[i];
        Check(i % 3 == 2 ? c == u' ' : (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'));
    }
    Check(Kestrion::RequestBytes(hex) == frame);
    return 0;
}
