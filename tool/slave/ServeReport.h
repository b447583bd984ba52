#pragma once
// One line of the simulator's log for a request served, for example
//   01 03 00 00 00 02 C4 0B -> 01 03 04 00 00 00 01 3B F3
//   01 03 27 10 00 01 0F 47 -> 01 83 02 C0 F1 (exception 02: illegal data address)
//   02 03 00 00 00 01 84 39 -> ignored: another address
#include <cstddef>
#include <cstdint>
#include <string>

#include "tool/slave/ModbusSlave.h"

namespace Kestrion {

std::string DescribeServe(const std::uint8_t* request, std::size_t length, const TServeResult& result, const std::uint8_t* reply);

}  // namespace Kestrion
