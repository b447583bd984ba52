/*
 * Turns Modbus frames into one-line text for a person. DecodeReply checks a reply's check code and
 * function against its request, then formats bits or registers through Bits and Registers, where
 * RegisterValue shows each value in the chosen TRegisterFormat. DescribeRequest reads the same
 * start and quantity fields from a request, and Printed formats every piece into a short fixed
 * buffer.
 */
#include "tool/common/ModbusDecode.h"

#include <bit>
#include <cstdio>

#include "tool/common/ModbusCrc.h"
#include "tool/common/ModbusLengths.h"

namespace Kestrion {

namespace {

// Indexed by exception code minus 1, so it covers codes 01 to 0B.
constexpr std::string_view kExceptionNames[] = {
    "illegal function",
    "illegal data address",
    "illegal data value",
    "server device failure",
    "acknowledge",
    "server device busy",
    "negative acknowledge",
    "memory parity error",
    "unknown exception",
    "gateway path unavailable",
    "gateway target device failed to respond",
};

// The names RegisterFormatNamed accepts; Plain has no name here because it is the default.
constexpr struct {
    std::string_view Name;
    TRegisterFormat Format;
} kFormats[] = {
    {"int16", TRegisterFormat::Int16},     {"uint16", TRegisterFormat::Uint16},
    {"hex", TRegisterFormat::Hex},         {"float32", TRegisterFormat::Float32},
    {"float32-swapped", TRegisterFormat::Float32Swapped}, {"int32", TRegisterFormat::Int32},
    {"uint32", TRegisterFormat::Uint32},
};

// Registers are big-endian: {0x04, 0xD2} gives 1234.
std::uint16_t Word(const std::uint8_t* bytes)
{
    return static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
}

// Output longer than 63 characters is cut short by snprintf.
std::string Printed(const char* format, auto... values)
{
    char text[64];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

// The 32-bit formats, which use two registers for each value.
bool Wide(TRegisterFormat format)
{
    return format == TRegisterFormat::Float32 || format == TRegisterFormat::Float32Swapped ||
           format == TRegisterFormat::Int32 || format == TRegisterFormat::Uint32;
}

// One value of `format` from the register (or, for the 32-bit forms, the two registers) at data.
std::string RegisterValue(const std::uint8_t* data, TRegisterFormat format)
{
    const std::uint16_t first = Word(data);
    // For Float32, registers 0x3F80 then 0x0000 give 0x3F800000, which shows as 1; Float32Swapped
    // needs 0x0000 then 0x3F80 for the same value. For non-wide formats data + 2 is never read.
    const std::uint32_t wide = Wide(format) ? (format == TRegisterFormat::Float32Swapped ? Word(data + 2) << 16 | first
                                                                                          : std::uint32_t(first) << 16 | Word(data + 2))
                                            : 0;
    switch (format) {
    case TRegisterFormat::Plain: return Printed("%u (0x%04X)", first, first);
    case TRegisterFormat::Int16: return Printed("%d", static_cast<std::int16_t>(first));
    case TRegisterFormat::Uint16: return Printed("%u", first);
    case TRegisterFormat::Hex: return Printed("0x%04X", first);
    case TRegisterFormat::Float32:
    // The 32 bits are reinterpreted as an IEEE float, not converted.
    case TRegisterFormat::Float32Swapped: return Printed("%g", static_cast<double>(std::bit_cast<float>(wide)));
    case TRegisterFormat::Int32: return Printed("%d", static_cast<std::int32_t>(wide));
    case TRegisterFormat::Uint32: return Printed("%u", wide);
    }
    return {};
}

std::string Bits(unsigned start, unsigned quantity, const std::uint8_t* data)
{
    std::string line;
    for (unsigned i = 0; i < quantity; ++i)
        line += Printed("%s%u=%u", i ? " " : "", start + i, (data[i / 8] >> (i % 8)) & 1u);
    return line;
}

std::string Registers(unsigned start, unsigned count, const std::uint8_t* data, TRegisterFormat format)
{
    const unsigned step = Wide(format) ? 2 : 1;
    std::string line;
    // With a wide format and count 3, one value is read at start and the last register is left
    // over.
    for (unsigned i = 0; i + step <= count; i += step)
        line += Printed("%s%u=", i ? " " : "", start + i) + RegisterValue(data + 2 * i, format);
    // That leftover shows as "start+2: half a value". The leading space is dropped when no value
    // came before it, which happens when count is 1.
    if (count % step) line += Printed("%s%u: half a value", count > 1 ? " " : "", start + count - 1);
    return line;
}

// "exception 02: illegal data address"
std::string ExceptionText(std::uint8_t code)
{
    return Printed("exception %02X: ", code) + std::string(ExceptionName(code));
}

}  // namespace

std::string_view ExceptionName(std::uint8_t code)
{
    // Code 0 and codes above 0x0B give "unknown exception".
    return code >= 1 && code <= std::size(kExceptionNames) ? kExceptionNames[code - 1] : "unknown exception";
}

std::optional<std::string> ExceptionReading(const std::uint8_t* reply, std::size_t replyLength)
{
    constexpr std::size_t kExceptionReplyLength = 5;
    // The frame must be exactly address, flagged function, code and two check bytes, and its check
    // over all five bytes must be 0.
    if (replyLength != kExceptionReplyLength || !(reply[1] & kExceptionFlag) || ModbusCrc16(reply, replyLength) != 0) return std::nullopt;
    return ExceptionText(reply[2]);
}

std::optional<TRegisterFormat> RegisterFormatNamed(std::string_view name)
{
    for (const auto& f : kFormats)
        if (f.Name == name) return f.Format;
    return std::nullopt;
}

std::string DecodeReply(const std::uint8_t* request, std::size_t requestLength, const std::uint8_t* reply,
                        std::size_t replyLength, TRegisterFormat format)
{
    // Run over the whole frame, check bytes included, the check of an intact frame is 0.
    if (replyLength < 4 || ModbusCrc16(reply, replyLength) != 0) return "not read: the check failed";
    const std::uint8_t function = reply[1];
    // The reply's function, with the exception flag cleared, must match the request's.
    if (requestLength < 4 || (function & ~kExceptionFlag) != request[1]) return "not read: not the function asked for";
    if (function & kExceptionFlag) return ExceptionText(reply[2]);
    // Address, function and payload, without the two check bytes.
    const std::size_t data = replyLength - 2;  // without the check code
    // Start and quantity are taken only when the request carries them; otherwise addresses count
    // from 0.
    const unsigned start = requestLength >= 8 ? Word(request + 2) : 0;
    const unsigned quantity = requestLength >= 8 ? Word(request + 4) : 0;
    switch (function) {
    case 1:
    case 2:
        // The byte count must match the frame and cover the bits asked for: a quantity of 10 needs
        // a byte count of at least 2.
        if (data < 3 || data != 3u + reply[2] || reply[2] * 8u < quantity) return "not read: the byte count does not fit";
        return Bits(start, quantity, reply + 3);
    case 3:
    case 4:
    case 23:  // its read start is where the other reads have theirs
        // Registers are two bytes each, so the count must be even; the number of values shown
        // comes from the reply, not from the request's quantity.
        if (data < 3 || data != 3u + reply[2] || reply[2] % 2) return "not read: the byte count does not fit";
        return Registers(start, reply[2] / 2u, reply + 3, format);
    case 5:
        if (data != 6) return "not read: the length does not fit";
        // Only 0xFF00 shows as on.
        return Printed("coil %u=%u", Word(reply + 2), Word(reply + 4) == 0xFF00 ? 1u : 0u);
    case 6:
        if (data != 6) return "not read: the length does not fit";
        // A single register cannot hold a 32-bit value, so wide formats fall back to Plain.
        return Printed("%u=", Word(reply + 2)) + RegisterValue(reply + 4, Wide(format) ? TRegisterFormat::Plain : format);
    case 15:
    case 16:
        if (data != 6) return "not read: the length does not fit";
        // The echo carries the start at bytes 2–3 and the quantity at bytes 4–5.
        return Printed("wrote %u %s from %u", Word(reply + 4), function == 15 ? "coils" : "registers", Word(reply + 2));
    default: return Printed("function %02X: not read", function);
    }
}

std::string DescribeRequest(const std::uint8_t* request, std::size_t requestLength)
{
    if (requestLength < 4) return "too short";
    const std::uint8_t function = request[1];
    // Only functions up to 6 and 15, 16 and 23 are described; others give just their code.
    if (function > 6 && function != 15 && function != 16 && function != 23) return Printed("function %02X", function);
    if (requestLength < 8) return "too short";
    const unsigned first = Word(request + 2), second = Word(request + 4);
    switch (function) {
    case 1: return Printed("read %u coils from %u", second, first);
    case 2: return Printed("read %u discrete inputs from %u", second, first);
    case 3: return Printed("read %u holding registers from %u", second, first);
    case 4: return Printed("read %u input registers from %u", second, first);
    case 5: return Printed("write coil %u", first);
    case 6: return Printed("write register %u", first);
    case 15: return Printed("write %u coils from %u", second, first);
    case 16: return Printed("write %u registers from %u", second, first);
    default:
        if (requestLength < 12) return "too short";
        // Function 23 has its read start and quantity at bytes 2–5 and its write start and
        // quantity at bytes 6–9, so it needs 12 bytes.
        return Printed("read %u registers from %u, write %u from %u", second, first, Word(request + 8), Word(request + 6));
    }
}

std::string HexBytes(const std::uint8_t* bytes, std::size_t count)
{
    std::string text;
    text.reserve(3 * count);
    // A space between bytes and none after the last, unlike HexText.
    for (std::size_t i = 0; i < count; ++i) text += Printed(i ? " %02X" : "%02X", bytes[i]);
    return text;
}

}  // namespace Kestrion
