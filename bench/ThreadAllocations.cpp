/*
 * Counts each operator new call in a thread_local counter and serves it with malloc, so
 * ThreadAllocations reports the calling thread's count alone.
 */
#include "bench/ThreadAllocations.h"

#include <cstdlib>
#include <new>

namespace {
thread_local long allocations = 0;
}

void* operator new(std::size_t n)
{
    ++allocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace Bench {

long ThreadAllocations()
{
    return allocations;
}

}  // namespace Bench
