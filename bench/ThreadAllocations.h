#pragma once
// Counts the allocations each thread makes through operator new (replaced for the whole
// benchmark program), so a benchmark can show what one thread's work allocated.
namespace Bench {

long ThreadAllocations();

}  // namespace Bench
