#pragma once
// How long a Modbus RTU frame is, told from its first bytes: a request from its function code
// and byte count, a reply from its function code and byte count, and when a reply being
// received is whole. Pure functions over bytes, shared by the slave, kestrion-cli and the monitor.
#include <cstddef>
#include <cstdint>

namespace Kestrion {

// The bit that marks an exception reply in its function code.
inline constexpr std::uint8_t kExceptionFlag = 0x80;
// An exception reply: address, function code with the flag, exception code, check code.
inline constexpr std::size_t kExceptionReplyLength = 5;

// The length, check code included, of the request that begins at frame, from its function code
// (8 for functions 1 to 6) and, for functions 15, 16 and 23, its byte count; 0 for any other
// function and when the `available` bytes are too few to tell.
std::size_t RequestLength(const std::uint8_t* frame, std::size_t available);

// The length, check code included, of the reply that begins at frame: 5 for an exception reply;
// 5 plus the byte count (third byte) for functions 1, 2, 3, 4 and 23; 8 for functions 5, 6, 15
// and 16; 0 for any other function and when the `available` bytes are too few to tell.
std::size_t ReplyLength(const std::uint8_t* frame, std::size_t available);

// How many of the `count` bytes received so far in answer to a request with function code
// `function` make the whole reply, told before the line falls silent: `expected` (the length
// the request implies; 0 when it is not known) or, when the second byte is `function` with the
// exception flag, 5; once that many bytes are there and their check code holds. 0 otherwise.
std::size_t KnownReplyEnd(std::uint8_t function, std::size_t expected, const std::uint8_t* reply, std::size_t count);

}  // namespace Kestrion
