#pragma once
// The protocol of a simulated Modbus RTU slave: one request frame in, one reply frame or
// silence out, over the four tables of TModbusTables. No I/O, no clock, no allocation.
//
// The rules it keeps, in the order it applies them:
//  1. A frame of fewer than 4 bytes, of more than 256 (no serial-line frame is longer), or one
//     whose check code fails, is ignored (silence).
//  2. A frame for an address not served is ignored. Address 0 is the broadcast: the request is carried
//     out like any other (so writes take effect) and no reply is sent, not even an exception.
//  3. Function codes 1, 2, 3, 4, 5, 6, 15, 16 and 23 are served; any other gets exception 01.
//  4. Quantities out of the protocol's limits, a byte count that does not match the quantity, a
//     frame whose length does not match its function, or a coil value other than 0000/FF00 get
//     exception 03. The limits: reads of bits 1-2000, reads of registers 1-125, writes of coils
//     1-1968, writes of registers 1-123, function 23 reads 1-125 and writes 1-121 registers.
//  5. A start address plus quantity beyond the table gets exception 02.
//  6. Function 23 writes before it reads.
#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>

#include "tool/common/ModbusLengths.h"
#include "tool/slave/ModbusTables.h"

namespace Kestrion {

enum class TServeOutcome {
    Replied,       // a normal reply
    Exception,     // an exception reply
    Broadcast,     // address 0: carried out (or refused), no reply
    OtherAddress,  // not ours: silence
    BadCrc,        // the check code failed: silence
    TooShort,      // fewer than 4 bytes: silence
    TooLong,       // more than MaxFrame bytes: no frame of the serial line, silence
};

// Exception codes of the Modbus application protocol.
constexpr std::uint8_t IllegalFunction = 1;
constexpr std::uint8_t IllegalDataAddress = 2;
constexpr std::uint8_t IllegalDataValue = 3;

struct TServeResult {
    TServeOutcome Outcome;
    std::uint8_t Address = 0;        // of the request
    std::uint8_t Function = 0;       // of the request
    std::uint8_t ExceptionCode = 0;  // 0, or the exception it answered (or, broadcast, withheld)
    std::size_t ReplyLength = 0;     // bytes of the reply; 0 is silence
};

class TModbusSlave {
public:
    // The largest Modbus RTU frame; no reply is longer.
    static constexpr std::size_t MaxFrame = 256;
    using TFrame = std::array<std::uint8_t, MaxFrame>;

    // The addresses served, 1 to 247 (a bit per address; bit 0, the broadcast, is always served).
    using TAddresses = std::bitset<248>;

    // Where the arrivals of a run of bytes began: bit i is set when byte i came first in a read
    // of its own, after the bytes before it had been taken. A run is at most two frames.
    using TArrivals = std::bitset<2 * MaxFrame>;

    // address: 1 to 247. The tables are not owned and must outlive the slave.
    TModbusSlave(std::uint8_t address, TModbusTables& tables);
    // Several slaves over the same tables, each answering with its own address.
    TModbusSlave(const TAddresses& addresses, TModbusTables& tables);

    // Serves one request frame (check code included). The reply, check code included, is the
    // first result.ReplyLength bytes of reply.
    TServeResult Serve(const std::uint8_t* request, std::size_t length, TFrame& reply);

    // How many of the bytes that came without a frame silence between them make their first
    // part, to be served on its own: the frame LeadingFrameLength finds when one checks or
    // a read began one; otherwise, when the bytes end in a whole request to an address served (not the
    // broadcast), of the length its function asks for and with a check code that holds, the
    // noise before it (line noise, or a damaged frame, that the program received together with
    // the request); otherwise all of them. Noise passes for such a request about once in 65536
    // times that it happens to end in this slave's address, a served function code and just the
    // right length.
    std::size_t FirstPartLength(const std::uint8_t* bytes, std::size_t length, const TArrivals& arrivals) const;

private:
    TAddresses addresses_;
    TModbusTables& tables_;
};

using TArrivals = TModbusSlave::TArrivals;

// How many of the bytes that came without a frame silence between them make the first frame:
//  - all of them when they check as one frame;
//  - else the shortest run from the start, of at least 4 bytes, whose check code holds (frames
//    that reached the program together, as when it was not scheduled in the silence between
//    them);
//  - else the bytes before the first arrival that begins such a run (bytes that fail, then a
//    frame that reached the program after them but sooner than a silence by its clock, as when
//    the system woke it late for the bytes that fail);
//  - else all of them.
std::size_t LeadingFrameLength(const std::uint8_t* bytes, std::size_t length, const TArrivals& arrivals);

}  // namespace Kestrion
