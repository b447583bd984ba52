#pragma once
// Counts every allocation the process makes through operator new, on any thread.
#include <cstdint>

namespace Bench {

std::uint64_t AllocationCount();

}  // namespace Bench
