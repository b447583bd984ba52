#pragma once
// Reading Modbus RTU frames for a person: the name of an exception, the values of a reply with
// the addresses the request asked for, and what a request asks.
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

// One line telling what request (a whole frame) asks: "read 10 holding registers from 0",
// "write coil 5", "write 2 registers from 3", ...; "function 11" for a function not read here,
// "too short" for a frame too short for what its function carries.
std::string DescribeRequest(const std::uint8_t* request, std::size_t requestLength);

// Two upper-case hexadecimal digits a byte, one space between: {0x01, 0xAB} gives "01 AB".
std::string HexBytes(const std::uint8_t* bytes, std::size_t count);

}  // namespace Kestrion
