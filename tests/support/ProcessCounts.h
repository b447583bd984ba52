#pragma once
// The process's open descriptors and threads, as /proc lists them: what a port, a component or
// a long run must give back.
namespace TestSupport {

struct ProcessCounts {
    int Fds = 0;      // open descriptors (not counting the one that lists them)
    int Threads = 0;

    static ProcessCounts Now();
    // Waits up to timeoutMs for the counts to come down to at most those of limit (a thread that
    // was asked to leave is counted until it is gone, its descriptors until it closed them);
    // returns the counts then.
    static ProcessCounts SettleTo(const ProcessCounts& limit, int timeoutMs);
    bool operator==(const ProcessCounts&) const = default;
};

}  // namespace TestSupport
