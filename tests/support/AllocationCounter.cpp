/*
 * Counts heap allocations per thread through a malloc hook installed with the sanitizer runtime's
 * hook function. The hook is installed once, on the first call to Available. Until then, and when
 * no sanitizer runtime is present, counts stay at 0.
 */
#include "tests/support/AllocationCounter.h"

#include <cstddef>

// Declared weak, so its address is null when no sanitizer runtime is linked in. Install checks for
// that before calling it.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                                         void (*free_hook)(const volatile void*)) __attribute__((weak));

namespace TestSupport {

namespace {

// Thread-local, so each thread's counter counts only its own allocations.
thread_local long count = 0;

void OnMalloc(const volatile void*, std::size_t) { ++count; }
void OnFree(const volatile void*) {}

bool Install()
{
    return __sanitizer_install_malloc_and_free_hooks != nullptr && __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
}

}  // namespace

bool AllocationCounter::Available()
{
    // A function-local static, so the hook is installed at most once and later calls return the
    // first result.
    static const bool installed = Install();
    return installed;
}

long AllocationCounter::ThisThread()
{
    return count;
}

}  // namespace TestSupport
