#include "ProcessCounts.h"

#include <dirent.h>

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

}  // namespace TestSupport
