#pragma once
// A pseudo-terminal pair for tests: the test keeps the master (the far end of the line) and
// the code under test opens the slave by its path.
#include <cstddef>
#include <string>

namespace TestSupport {

class PtyPair {
public:
    PtyPair();  // throws std::runtime_error when the system has no pseudo-terminal left
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    const std::string& SlavePath() const { return slavePath_; }
    int MasterFd() const { return master_; }

    // Writes all of data on the far end.
    void Send(const std::string& data) const;
    // Reads from the far end until n bytes came or timeoutMs passed without a byte.
    std::string Receive(std::size_t n, int timeoutMs = 5000) const;
    // Closes the far end: the line goes away as when a USB adapter is pulled.
    void CloseMaster();

private:
    int master_;
    std::string slavePath_;
};

}  // namespace TestSupport
