/*
 * Carries out Modbus RTU requests against TModbusTables and finds frame boundaries in bytes that
 * arrived without a silence between them. Serve checks a frame's length, check code and address;
 * Execute then passes the PDU, by function code, to one handler per function. Each handler checks
 * length and quantities before addresses and writes its reply PDU into the reply buffer. Serve
 * then turns a refusal into the exception form, or appends the check code. LeadingFrameLength and
 * FirstPartLength split runs of bytes using CheckedPrefix and the arrival marks.
 */
#include "tool/slave/ModbusSlave.h"

#include <algorithm>

#include "tool/common/ModbusCrc.h"

namespace Kestrion {

namespace {

// The protocol's quantity limits.
constexpr unsigned MaxReadBits = 2000;
constexpr unsigned MaxReadRegisters = 125;
constexpr unsigned MaxWriteCoils = 1968;
constexpr unsigned MaxWriteRegisters = 123;
constexpr unsigned MaxReadWriteReads = 125;
constexpr unsigned MaxReadWriteWrites = 121;

// Big-endian: bytes 0x12 0x34 give 0x1234.
unsigned Word(const std::uint8_t* p) { return unsigned(p[0]) << 8 | p[1]; }

void PutWord(std::uint8_t* p, unsigned value)
{
    p[0] = static_cast<std::uint8_t>(value >> 8);
    p[1] = static_cast<std::uint8_t>(value & 0xFF);
}

// Start and quantity are at most 0xFFFF each, so the sum cannot overflow.
bool Fits(unsigned start, unsigned quantity) { return start + quantity <= TModbusTables::Size; }

// Quantity 0 is refused the same way as one above max.
bool QuantityIn(unsigned quantity, unsigned max) { return quantity >= 1 && quantity <= max; }

// What one function gives: the length of its reply PDU, or an exception code.
struct TPduResult {
    std::size_t Length;
    std::uint8_t Exception;
};
TPduResult Done(std::size_t length) { return {length, 0}; }
TPduResult Refuse(std::uint8_t code) { return {0, code}; }

// pdu and out begin with the function code; length counts it.

TPduResult ReadBits(const std::vector<std::uint8_t>& table, const std::uint8_t* pdu, std::size_t length, std::uint8_t* out)
{
    // A read request is function, start and quantity: exactly 5 bytes.
    if (length != 5) return Refuse(IllegalDataValue);
    const unsigned start = Word(pdu + 1), quantity = Word(pdu + 3);
    if (!QuantityIn(quantity, MaxReadBits)) return Refuse(IllegalDataValue);
    if (!Fits(start, quantity)) return Refuse(IllegalDataAddress);
    // Bits are packed least significant first; quantity 10 gives byteCount 2, and table entry
    // start+9 lands in bit 1 of the second byte.
    const unsigned byteCount = (quantity + 7) / 8;
    out[0] = pdu[0];
    out[1] = static_cast<std::uint8_t>(byteCount);
    // The byte area is zeroed first because the loop only sets bits.
    std::fill_n(out + 2, byteCount, 0);
    for (unsigned i = 0; i < quantity; ++i)
        if (table[start + i]) out[2 + i / 8] |= static_cast<std::uint8_t>(1u << (i % 8));
    return Done(2 + byteCount);
}

// Byte count and values of quantity registers from start, as reads reply them.
std::size_t PutRegisters(const std::vector<std::uint16_t>& table, unsigned start, unsigned quantity, std::uint8_t* out)
{
    // The count fits a byte because callers cap quantity at 125, which gives at most 250.
    out[0] = static_cast<std::uint8_t>(2 * quantity);
    for (unsigned i = 0; i < quantity; ++i) PutWord(out + 1 + 2 * i, table[start + i]);
    return 1 + 2 * quantity;
}

void TakeRegisters(std::vector<std::uint16_t>& table, unsigned start, unsigned quantity, const std::uint8_t* values)
{
    for (unsigned i = 0; i < quantity; ++i) table[start + i] = static_cast<std::uint16_t>(Word(values + 2 * i));
}

TPduResult ReadRegisters(const std::vector<std::uint16_t>& table, const std::uint8_t* pdu, std::size_t length, std::uint8_t* out)
{
    if (length != 5) return Refuse(IllegalDataValue);
    const unsigned start = Word(pdu + 1), quantity = Word(pdu + 3);
    if (!QuantityIn(quantity, MaxReadRegisters)) return Refuse(IllegalDataValue);
    if (!Fits(start, quantity)) return Refuse(IllegalDataAddress);
    out[0] = pdu[0];
    return Done(1 + PutRegisters(table, start, quantity, out + 1));
}

TPduResult WriteSingleCoil(std::vector<std::uint8_t>& coils, const std::uint8_t* pdu, std::size_t length, std::uint8_t* out)
{
    if (length != 5) return Refuse(IllegalDataValue);
    const unsigned address = Word(pdu + 1), value = Word(pdu + 3);
    // 0xFF00 turns the coil on and 0x0000 turns it off; the value is checked before the address,
    // so a bad value at a bad address gets exception 03, not 02.
    if (value != 0x0000 && value != 0xFF00) return Refuse(IllegalDataValue);
    if (!Fits(address, 1)) return Refuse(IllegalDataAddress);
    coils[address] = value == 0xFF00;
    // The normal reply echoes function, address and value.
    std::copy_n(pdu, 5, out);
    return Done(5);
}

TPduResult WriteSingleRegister(std::vector<std::uint16_t>& registers, const std::uint8_t* pdu, std::size_t length, std::uint8_t* out)
{
    if (length != 5) return Refuse(IllegalDataValue);
    const unsigned address = Word(pdu + 1);
    // Any 16-bit value is accepted; only the address can be refused.
    if (!Fits(address, 1)) return Refuse(IllegalDataAddress);
    registers[address] = static_cast<std::uint16_t>(Word(pdu + 3));
    std::copy_n(pdu, 5, out);
    return Done(5);
}

TPduResult WriteMultipleCoils(std::vector<std::uint8_t>& coils, const std::uint8_t* pdu, std::size_t length, std::uint8_t* out)
{
    // The first six bytes are function, start, quantity and byte count; the packed coil values
    // follow.
    if (length < 6) return Refuse(IllegalDataValue);
    const unsigned start = Word(pdu + 1), quantity = Word(pdu + 3), byteCount = pdu[5];
    // Quantity 10 needs byte count 2 and a PDU of exactly 8 bytes.
    if (!QuantityIn(quantity, MaxWriteCoils) || byteCount != (quantity + 7) / 8 || length != 6 + byteCount)
        return Refuse(IllegalDataValue);
    if (!Fits(start, quantity)) return Refuse(IllegalDataAddress);
    // Unpacks with the same least-significant-first packing that ReadBits uses.
    for (unsigned i = 0; i < quantity; ++i) coils[start + i] = (pdu[6 + i / 8] >> (i % 8)) & 1;
    std::copy_n(pdu, 5, out);
    return Done(5);
}

TPduResult WriteMultipleRegisters(std::vector<std::uint16_t>& registers, const std::uint8_t* pdu, std::size_t length, std::uint8_t* out)
{
    if (length < 6) return Refuse(IllegalDataValue);
    const unsigned start = Word(pdu + 1), quantity = Word(pdu + 3), byteCount = pdu[5];
    // Quantity 3 needs byte count 6 and a PDU of exactly 12 bytes.
    if (!QuantityIn(quantity, MaxWriteRegisters) || byteCount != 2 * quantity || length != 6 + byteCount)
        return Refuse(IllegalDataValue);
    if (!Fits(start, quantity)) return Refuse(IllegalDataAddress);
    TakeRegisters(registers, start, quantity, pdu + 6);
    std::copy_n(pdu, 5, out);
    return Done(5);
}

TPduResult ReadWriteMultipleRegisters(std::vector<std::uint16_t>& registers, const std::uint8_t* pdu, std::size_t length, std::uint8_t* out)
{
    // The first ten bytes are function, read start, read quantity, write start, write quantity and
    // byte count.
    if (length < 10) return Refuse(IllegalDataValue);
    const unsigned readStart = Word(pdu + 1), readQuantity = Word(pdu + 3);
    const unsigned writeStart = Word(pdu + 5), writeQuantity = Word(pdu + 7), byteCount = pdu[9];
    if (!QuantityIn(readQuantity, MaxReadWriteReads) || !QuantityIn(writeQuantity, MaxReadWriteWrites) ||
        byteCount != 2 * writeQuantity || length != 10 + byteCount)
        return Refuse(IllegalDataValue);
    // Both ranges are checked before anything is written, so a refused request leaves the table
    // unchanged.
    if (!Fits(readStart, readQuantity) || !Fits(writeStart, writeQuantity)) return Refuse(IllegalDataAddress);
    // The write comes before the read, so overlapping ranges read back the values just written.
    TakeRegisters(registers, writeStart, writeQuantity, pdu + 10);
    out[0] = pdu[0];
    return Done(1 + PutRegisters(registers, readStart, readQuantity, out + 1));
}

TPduResult Execute(TModbusTables& tables, const std::uint8_t* pdu, std::size_t length, std::uint8_t* out)
{
    // Serve passes at least 1 byte here, since its frames have at least 4 bytes and it removes 3.
    switch (pdu[0]) {
    case 1: return ReadBits(tables.Coils, pdu, length, out);
    case 2: return ReadBits(tables.DiscreteInputs, pdu, length, out);
    case 3: return ReadRegisters(tables.HoldingRegisters, pdu, length, out);
    case 4: return ReadRegisters(tables.InputRegisters, pdu, length, out);
    case 5: return WriteSingleCoil(tables.Coils, pdu, length, out);
    case 6: return WriteSingleRegister(tables.HoldingRegisters, pdu, length, out);
    case 15: return WriteMultipleCoils(tables.Coils, pdu, length, out);
    case 16: return WriteMultipleRegisters(tables.HoldingRegisters, pdu, length, out);
    case 23: return ReadWriteMultipleRegisters(tables.HoldingRegisters, pdu, length, out);
    default: return Refuse(IllegalFunction);
    }
}

// The shortest run from the start, of at least 4 bytes, whose check code holds; 0 when none.
std::size_t CheckedPrefix(const std::uint8_t* bytes, std::size_t length)
{
    // Address, function and two check bytes make the shortest frame.
    if (length < 4) return 0;
    // The code is started over three bytes and extended one byte at a time, so each length is
    // tested without recomputing; a run that holds its own check code leaves 0.
    std::uint16_t crc = ModbusCrc16(bytes, 3);
    for (std::size_t n = 4; n <= length; ++n) {
        crc = ModbusCrc16(bytes + n - 1, 1, crc);
        if (crc == 0) return n;
    }
    return 0;
}

}  // namespace

std::size_t LeadingFrameLength(const std::uint8_t* bytes, std::size_t length, const TArrivals& arrivals)
{
    // The whole run is tried first, so a frame whose inner prefix happens to check is not cut
    // short.
    if (ModbusCrc16(bytes, length) == 0) return length;
    if (const std::size_t n = CheckedPrefix(bytes, length); n != 0) return n;
    // Only bytes that began a read are tried as frame starts; e.g. 5 noise bytes followed by an
    // 8-byte frame read on its own give 5.
    for (std::size_t at = 1; at < std::min(length, arrivals.size()); ++at)
        if (arrivals[at] && CheckedPrefix(bytes + at, length - at) != 0) return at;
    return length;
}

// std::bitset::set throws std::out_of_range for an address of 248 or more.
TModbusSlave::TModbusSlave(std::uint8_t address, TModbusTables& tables) : TModbusSlave(TAddresses().set(address), tables) {}

TModbusSlave::TModbusSlave(const TAddresses& addresses, TModbusTables& tables) : addresses_(addresses), tables_(tables) {}

std::size_t TModbusSlave::FirstPartLength(const std::uint8_t* bytes, std::size_t length, const TArrivals& arrivals) const
{
    const std::size_t leading = LeadingFrameLength(bytes, length, arrivals);
    // The search for a trailing request runs only when the run was not cut and does not check as a
    // whole.
    if (leading < length || ModbusCrc16(bytes, length) == 0) return leading;
    // Earlier starts are tried first, so the longest trailing request wins; address 0 is skipped,
    // so a broadcast is never found this way.
    for (std::size_t start = 1; start < length; ++start) {
        const std::uint8_t* request = bytes + start;
        const std::size_t rest = length - start;
        const std::uint8_t address = request[0];
        if (address == 0 || address >= addresses_.size() || !addresses_.test(address)) continue;
        if (RequestLength(request, rest) == rest && ModbusCrc16(request, rest) == 0) return start;
    }
    return length;
}

TServeResult TModbusSlave::Serve(const std::uint8_t* request, std::size_t length, TFrame& reply)
{
    TServeResult result{TServeOutcome::TooShort};
    // Address and Function stay 0 for frames too short to hold them.
    if (length < 4) return result;
    if (length > MaxFrame) {
        result.Outcome = TServeOutcome::TooLong;
        return result;
    }
    result.Address = request[0];
    result.Function = request[1];
    // The check code is tested before the address, so a damaged frame counts as BadCrc even when
    // it was for another slave.
    if (ModbusCrc16(request, length) != 0) {
        result.Outcome = TServeOutcome::BadCrc;
        return result;
    }
    // Address 0 always passes; addresses of 248 or more lie outside the bitset.
    if (result.Address >= addresses_.size() || (result.Address != 0 && !addresses_.test(result.Address))) {
        result.Outcome = TServeOutcome::OtherAddress;
        return result;
    }

    reply[0] = result.Address;
    // The PDU leaves out the address and both check bytes: a frame of 8 gives a PDU of 5, written
    // just after the reply's address byte.
    const TPduResult pdu = Execute(tables_, request + 1, length - 3, reply.data() + 1);
    std::size_t replyLength = 1 + pdu.Length;
    if (pdu.Exception != 0) {
        // The exception form is address, function with the flag, and code: 3 bytes before the
        // check code.
        reply[1] = result.Function | kExceptionFlag;
        reply[2] = pdu.Exception;
        replyLength = 3;
    }
    result.ExceptionCode = pdu.Exception;
    // For a broadcast the tables have already changed; ReplyLength stays 0, so nothing is sent,
    // not even an exception.
    if (result.Address == 0) {
        result.Outcome = TServeOutcome::Broadcast;
        return result;
    }
    result.Outcome = pdu.Exception != 0 ? TServeOutcome::Exception : TServeOutcome::Replied;
    // The longest reply, 125 registers read, is 1 + 1 + 1 + 250 + 2 = 255 bytes, within MaxFrame.
    result.ReplyLength = AppendModbusCrc(reply.data(), replyLength);
    return result;
}

}  // namespace Kestrion
