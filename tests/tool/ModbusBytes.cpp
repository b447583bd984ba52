/*
 * Turns hexadecimal text into bytes and back for tests, and builds frames by appending the check
 * code that AppendModbusCrc computes over the parsed bytes.
 */
#include "tests/tool/ModbusBytes.h"

#include <cstdio>

#include "tool/common/ModbusCrc.h"

namespace ModbusTest {

Bytes Hex(const std::string& text)
{
    Bytes bytes;
    unsigned value = 0;
    int digits = 0;
    for (const char c : text) {
        if (c == ' ') continue;
        // A character that is not a hexadecimal digit makes std::stoi throw; a final odd digit is
        // never pushed and is lost.
        value = value * 16 + static_cast<unsigned>(std::stoi(std::string(1, c), nullptr, 16));
        if (++digits == 2) {
            bytes.push_back(static_cast<std::uint8_t>(value));
            value = 0;
            digits = 0;
        }
    }
    return bytes;
}

std::string ToHex(const Bytes& bytes)
{
    std::string text;
    char digits[4];
    for (const auto b : bytes) {
        std::snprintf(digits, sizeof digits, "%02X ", b);
        text += digits;
    }
    // Removes the space after the last byte.
    if (!text.empty()) text.pop_back();
    return text;
}

Bytes Frame(const std::string& text)
{
    Bytes frame = Hex(text);
    // The two added bytes make room for the check code that AppendModbusCrc writes after the first
    // size()-2 bytes.
    frame.resize(frame.size() + 2);
    Kestrion::AppendModbusCrc(frame.data(), frame.size() - 2);
    return frame;
}

}  // namespace ModbusTest
