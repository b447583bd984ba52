#pragma once
// The device control block: every line setting of one serial port, with the field names,
// widths and codes of the system it stands in for, so the engine can keep and apply it whole.
#include <cstdint>
#include "platform/rtl/SystemNamesBegin.h"

namespace Serial {

// Each code has two names, as SerialDevice.h tells: ours (parNone, ...), which serve
// everywhere, and the system's spelling (NOPARITY, ...), which <windows.h> makes a macro.

// Parity codes.
constexpr std::uint8_t parNone = 0, parOdd = 1, parEven = 2, parMark = 3, parSpace = 4;
constexpr std::uint8_t NOPARITY = parNone, ODDPARITY = parOdd, EVENPARITY = parEven, MARKPARITY = parMark,
                       SPACEPARITY = parSpace;
// Stop-bit codes.
constexpr std::uint8_t stopOne = 0, stopOneAndHalf = 1, stopTwo = 2;
constexpr std::uint8_t ONESTOPBIT = stopOne, ONE5STOPBITS = stopOneAndHalf, TWOSTOPBITS = stopTwo;
// fDtrControl values.
constexpr unsigned dtrDisable = 0, dtrEnable = 1, dtrHandshake = 2;
constexpr unsigned DTR_CONTROL_DISABLE = dtrDisable, DTR_CONTROL_ENABLE = dtrEnable, DTR_CONTROL_HANDSHAKE = dtrHandshake;
// fRtsControl values.
constexpr unsigned rtsDisable = 0, rtsEnable = 1, rtsHandshake = 2, rtsToggle = 3;
constexpr unsigned RTS_CONTROL_DISABLE = rtsDisable, RTS_CONTROL_ENABLE = rtsEnable, RTS_CONTROL_HANDSHAKE = rtsHandshake,
                   RTS_CONTROL_TOGGLE = rtsToggle;

struct DCB {
    std::uint32_t DCBlength = sizeof(DCB);
    std::uint32_t BaudRate = 0;
    std::uint32_t fBinary : 1 = 0;
    std::uint32_t fParity : 1 = 0;
    std::uint32_t fOutxCtsFlow : 1 = 0;
    std::uint32_t fOutxDsrFlow : 1 = 0;
    std::uint32_t fDtrControl : 2 = 0;
    std::uint32_t fDsrSensitivity : 1 = 0;
    std::uint32_t fTXContinueOnXoff : 1 = 0;
    std::uint32_t fOutX : 1 = 0;
    std::uint32_t fInX : 1 = 0;
    std::uint32_t fErrorChar : 1 = 0;
    std::uint32_t fNull : 1 = 0;
    std::uint32_t fRtsControl : 2 = 0;
    std::uint32_t fAbortOnError : 1 = 0;
    std::uint32_t fDummy2 : 17 = 0;
    std::uint16_t wReserved = 0;
    std::uint16_t XonLim = 0;
    std::uint16_t XoffLim = 0;
    std::uint8_t ByteSize = 0;
    std::uint8_t Parity = 0;
    std::uint8_t StopBits = 0;
    char XonChar = 0;
    char XoffChar = 0;
    char ErrorChar = 0;
    char EofChar = 0;
    char EvtChar = 0;
    std::uint16_t wReserved1 = 0;
};
static_assert(sizeof(DCB) == 28, "the control block keeps its 28-byte layout");

// The bits one character takes on the line: the start bit, the data bits, the parity bit and
// the stop bits (one and a half counted as two).
constexpr unsigned CharacterBits(const DCB& dcb)
{
    return 1u + dcb.ByteSize + (dcb.Parity != NOPARITY ? 1u : 0u) + (dcb.StopBits == ONESTOPBIT ? 1u : 2u);
}

}  // namespace Serial

#include "platform/rtl/SystemNamesEnd.h"
