#pragma once
// The process's open descriptors and threads, as /proc lists them: what a port, a component or
// a long run must give back.
namespace TestSupport {

struct ProcessCounts {
    int Fds = 0;      // open descriptors (not counting the one that lists them)
    int Threads = 0;

    static ProcessCounts Now();
    bool operator==(const ProcessCounts&) const = default;
};

}  // namespace TestSupport
