#pragma once
// What a long run must not make grow: the process's open descriptors, threads, resident memory
// and the heap in use, read from /proc and the C library.
#include <cstddef>
#include <string>

#include "tests/support/ProcessCounts.h"

namespace Soak {

struct TProcessFigures {
    TestSupport::ProcessCounts Counts;  // descriptors and threads
    long RssKiB = 0;
    std::size_t HeapBytes = 0;  // allocated and not freed (mallinfo2)

    static TProcessFigures Now();
};

// "fds 12 -> 12, threads 3 -> 3, rss 5120 -> 5124 KiB, heap 81920 -> 81920 B"
std::string Compare(const TProcessFigures& before, const TProcessFigures& after);

// Descriptors and threads are back where they were; the heap grew by at most slackBytes.
bool NoGrowth(const TProcessFigures& before, const TProcessFigures& after, std::size_t slackBytes);

// The figures once threads that were asked to leave have left: waits up to two seconds for
// the descriptor and thread counts to come down to those of before.
TProcessFigures SettledFigures(const TProcessFigures& before);

}  // namespace Soak
