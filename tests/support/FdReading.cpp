/*
 * Reads a descriptor only after poll reports data, so a test's read stops after a set quiet time
 * instead of blocking.
 */
#include "tests/support/FdReading.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>

namespace TestSupport {

std::string ReadUpTo(int fd, std::size_t n, int timeoutMs)
{
    std::string out;
    char buffer[4096];
    while (out.size() < n) {
        pollfd p{fd, POLLIN, 0};
        // The wait restarts for every chunk, so timeoutMs limits each silence, not the whole read;
        // a hang-up without data also ends the loop.
        if (poll(&p, 1, timeoutMs) <= 0 || !(p.revents & POLLIN)) break;
        const ssize_t got = read(fd, buffer, std::min(sizeof buffer, n - out.size()));
        if (got <= 0) break;
        out.append(buffer, static_cast<std::size_t>(got));
    }
    return out;
}

bool Readable(int fd)
{
    pollfd p{fd, POLLIN, 0};
    // A zero timeout makes poll return at once; a hang-up or error also counts as ready.
    return poll(&p, 1, 0) == 1;
}

}  // namespace TestSupport
