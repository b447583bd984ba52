#pragma once
// The Modbus RTU check code (CRC-16/MODBUS): register 0xFFFF, polynomial 0xA001 taken
// bit-reversed, bytes least significant bit first, no final XOR. In a frame the low byte of the
// value goes first, so the check over a whole intact frame, its two check bytes included, is 0.
#include <cstddef>
#include <cstdint>

namespace Kestrion {

// The check code of the first count bytes, continuing from `from`: the check code of the bytes
// before them (0xFFFF, the start, when there are none).
std::uint16_t ModbusCrc16(const std::uint8_t* bytes, std::size_t count, std::uint16_t from = 0xFFFF);

// Appends the check code of frame[0..length) at frame[length] (low byte) and frame[length + 1]
// (high byte); returns the new length, length + 2.
std::size_t AppendModbusCrc(std::uint8_t* frame, std::size_t length);

}  // namespace Kestrion
