// Replaces the global operator new and delete with versions that count allocations, so a
// benchmark can show that a loop allocates nothing.
#include "bench/CountingAllocator.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

// Relaxed, because only the total is read, never its order against other memory.
std::atomic<std::uint64_t> allocations{0};

void* Allocate(std::size_t size, std::size_t alignment)
{
    // Counted before the allocation, so a request that fails still counts.
    allocations.fetch_add(1, std::memory_order_relaxed);
    // A zero-byte request still gets a block of its own, since operator new must return a distinct
    // pointer.
    if (size == 0) size = 1;
    // aligned_alloc needs a size that is a multiple of the alignment: 100 bytes at alignment 64
    // round up to 128.
    void* p = alignment > alignof(std::max_align_t) ? std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)
                                                    : std::malloc(size);
    return p;
}

void* AllocateOrThrow(std::size_t size, std::size_t alignment = alignof(std::max_align_t))
{
    void* p = Allocate(size, alignment);
    // The throwing forms turn a null result into bad_alloc; the nothrow forms below call Allocate
    // directly and return the null.
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

}  // namespace

namespace Bench {

std::uint64_t AllocationCount()
{
    return allocations.load(std::memory_order_relaxed);
}

}  // namespace Bench

void* operator new(std::size_t size) { return AllocateOrThrow(size); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size); }
void* operator new(std::size_t size, std::align_val_t a) { return AllocateOrThrow(size, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return AllocateOrThrow(size, static_cast<std::size_t>(a)); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size, alignof(std::max_align_t)); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size, alignof(std::max_align_t)); }
// Every delete form frees with free, which matches both malloc and aligned_alloc; the size and
// alignment passed are ignored.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
