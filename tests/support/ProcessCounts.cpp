#include "tests/support/ProcessCounts.h"

#include <dirent.h>

#include <chrono>
#include <thread>

namespace TestSupport {

namespace {

int CountEntries(const char* dir)
{
    int n = 0;
    if (DIR* d = opendir(dir)) {
        while (const dirent* e = readdir(d)) n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

}  // namespace

ProcessCounts ProcessCounts::Now()
{
    return {CountEntries("/proc/self/fd") - 1, CountEntries("/proc/self/task")};
}

ProcessCounts ProcessCounts::SettleTo(const ProcessCounts& limit, int timeoutMs)
{
    // The system tells nobody when a thread is gone, so the lists are read again every millisecond.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    ProcessCounts now = Now();
    while ((now.Fds > limit.Fds || now.Threads > limit.Threads) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        now = Now();
    }
    return now;
}

}  // namespace TestSupport
