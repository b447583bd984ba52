/*
 * Takes a snapshot of the process's descriptor and thread counts, resident size and heap in use,
 * prints two snapshots side by side and tests them for growth.
 */
#include "bench/soak/ProcessFigures.h"

#include <malloc.h>

#include <cstdio>
#include <fstream>

namespace Soak {

namespace {

// Reads /proc/self/status a word at a time; after the key VmRSS: comes the resident size in KiB,
// while any other key skips the rest of its line (up to 1024 characters). Zero when the key is
// absent or the file cannot be read.
long ResidentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmRSS:") {
            status >> value;
            return value;
        }
        status.ignore(1 << 10, '\n');
    }
    return 0;
}

}  // namespace

TProcessFigures TProcessFigures::Now()
{
    TProcessFigures f;
    f.Counts = TestSupport::ProcessCounts::Now();
    f.RssKiB = ResidentKiB();
    // uordblks counts the bytes in chunks allocated and not yet freed.
    f.HeapBytes = mallinfo2().uordblks;
    return f;
}

std::string Compare(const TProcessFigures& before, const TProcessFigures& after)
{
    // snprintf cuts a line longer than the buffer instead of writing past it.
    char text[200];
    std::snprintf(text, sizeof text, "fds %d -> %d, threads %d -> %d, rss %ld -> %ld KiB, heap %zu -> %zu B", before.Counts.Fds,
                  after.Counts.Fds, before.Counts.Threads, after.Counts.Threads, before.RssKiB, after.RssKiB, before.HeapBytes,
                  after.HeapBytes);
    return text;
}

bool NoGrowth(const TProcessFigures& before, const TProcessFigures& after, std::size_t slackBytes)
{
    // Resident size takes no part in the test; only descriptors, threads and heap decide.
    return after.Counts.Fds <= before.Counts.Fds && after.Counts.Threads <= before.Counts.Threads &&
           after.HeapBytes <= before.HeapBytes + slackBytes;
}

TProcessFigures SettledFigures(const TProcessFigures& before)
{
    // Waits up to 2000 ms for the counts to come down, then reads the figures whether they did or
    // not.
    TestSupport::ProcessCounts::SettleTo(before.Counts, 2000);
    return TProcessFigures::Now();
}

}  // namespace Soak
