#pragma once
// Reading the far end of a line, or any descriptor, in tests.
#include <cstddef>
#include <string>

namespace TestSupport {

// Reads from fd until n bytes came or timeoutMs passed without a byte; fewer at an end of file
// or an error.
std::string ReadUpTo(int fd, std::size_t n, int timeoutMs);
// True when a read from fd would not wait.
bool Readable(int fd);

}  // namespace TestSupport
