/*
 * Computes the Modbus check code bit by bit, with no table, and appends it to a frame low byte
 * first.
 */
#include "tool/common/ModbusCrc.h"

namespace Kestrion {

std::uint16_t ModbusCrc16(const std::uint8_t* bytes, std::size_t count, std::uint16_t from)
{
    std::uint16_t crc = from;
    for (std::size_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        // For each bit, shift right, then XOR in 0xA001 when the bit shifted out was 1.
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    return crc;
}

std::size_t AppendModbusCrc(std::uint8_t* frame, std::size_t length)
{
    const std::uint16_t crc = ModbusCrc16(frame, length);
    // Low byte first, as the frame format requires.
    frame[length] = static_cast<std::uint8_t>(crc & 0xFF);
    frame[length + 1] = static_cast<std::uint8_t>(crc >> 8);
    return length + 2;
}

}  // namespace Kestrion
