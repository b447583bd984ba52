#pragma once
// Bytes of Modbus frames for the tool's tests, written as hexadecimal text.
#include <cstdint>
#include <string>
#include <vector>

namespace ModbusTest {

using Bytes = std::vector<std::uint8_t>;

// The bytes of hexadecimal text, spaces skipped: "0102 03" gives {1, 2, 3}.
Bytes Hex(const std::string& text);
// Two upper-case digits a byte, a space between: {1, 0xAB} gives "01 AB".
std::string ToHex(const Bytes& bytes);
// The frame of the given bytes with its check code appended.
Bytes Frame(const std::string& text);

}  // namespace ModbusTest
