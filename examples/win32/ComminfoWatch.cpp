// orvane-comminfo --watch on Windows: the port monitor waits on the kernel's directory notices
// of Linux and is not part of the Windows build.
#include <cstdio>

#include "examples/ComminfoWatch.h"

int Watch()
{
    std::fprintf(stderr, "orvane-comminfo: --watch is not available on Windows\n");
    return 2;
}
