#pragma once
// A control block with the line settings a test names, and XON/XOFF at their usual characters.
#include <cstdint>

#include "platform/serial/Dcb.h"

namespace TestSupport {

inline Serial::DCB LineBlock(std::uint32_t baud, std::uint8_t bits, std::uint8_t parity, std::uint8_t stop)
{
    Serial::DCB dcb;
    dcb.BaudRate = baud;
    dcb.ByteSize = bits;
    dcb.Parity = parity;
    dcb.StopBits = stop;
    dcb.XonChar = 0x11;
    dcb.XoffChar = 0x13;
    return dcb;
}

}  // namespace TestSupport
