#pragma once
// Counts the heap allocations of the calling thread, through the sanitizer runtime's malloc
// hook. Tests use it to show that a path allocates nothing; without a sanitizer it is not
// available and such tests skip.
namespace TestSupport {

class AllocationCounter {
public:
    // False when the build has no sanitizer runtime to count with.
    static bool Available();
    // Allocations made by the calling thread so far.
    static long ThisThread();
};

}  // namespace TestSupport
