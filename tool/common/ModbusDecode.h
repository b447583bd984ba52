#pragma once
// Reading a Modbus RTU reply for a person: the name of an exception, and the values of a reply
// with the addresses the request asked for.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Kestrion {

// The name the application protocol gives an exception code (01 "illegal function" ... 0B
// "gateway target device failed to respond"); "unknown exception" for any other code.
std::string_view ExceptionName(std::uint8_t code);

// For a whole exception reply (address, function with its top bit set, code, check code) that
// passes its check: "exception 02: illegal data address"; none for any other bytes.
std::optional<std::string> ExceptionReading(const std::uint8_t* reply, std::size_t replyLength);

// How register values are shown. The 32-bit forms take two registers, the first one the high
// word, except float32-swapped, whose first register is the low word.
enum class TRegisterFormat { Plain, Int16, Uint16, Hex, Float32, Float32Swapped, Int32, Uint32 };

// The format of that name (int16, uint16, hex, float32, float32-swapped, int32, uint32); none
// for any other name. Plain, the default, shows a register in unsigned decimal and hexadecimal.
std::optional<TRegisterFormat> RegisterFormatNamed(std::string_view name);

// One line reading reply (a whole frame, check code included) as the answer to request (also a
// whole frame): "exception 02: illegal data address" for an exception reply; otherwise the
// values with their addresses, "0=1 1=0 ..." for bits, "100=1234 (0x04D2) ..." for registers,
// what a write reply confirms, or why the reply cannot be read.
std::string DecodeReply(const std::uint8_t* request, std::size_t requestLength, const std::uint8_t* reply,
                        std::size_t replyLength, TRegisterFormat format);

}  // namespace Kestrion
