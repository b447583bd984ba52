/*
 * Opens a pty master, unlocks it and records the slave's path; Send and Receive work on the
 * master, and CloseMaster closes it once.
 */
#include "tests/support/PtyPair.h"

#include "tests/support/FdReading.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace TestSupport {

PtyPair::PtyPair() : master_(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC))
{
    // The slave can be opened only after grantpt and unlockpt have succeeded.
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) throw std::runtime_error("no pseudo-terminal");
    char name[128];
    if (ptsname_r(master_, name, sizeof name) != 0) throw std::runtime_error("ptsname_r failed");
    slavePath_ = name;
}

PtyPair::~PtyPair()
{
    CloseMaster();
}

void PtyPair::Send(const std::string& data) const
{
    size_t done = 0;
    while (done < data.size()) {
        // A write may take only part of the data; the loop resumes at done, retries on EINTR and
        // throws on any other error.
        const ssize_t n = write(master_, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw std::runtime_error("write to the pseudo-terminal failed");
        done += static_cast<size_t>(n);
    }
}

std::string PtyPair::Receive(std::size_t n, int timeoutMs) const
{
    return ReadUpTo(master_, n, timeoutMs);
}

void PtyPair::CloseMaster()
{
    if (master_ >= 0) close(master_);
    // -1 marks the master closed, so the destructor after CloseMaster closes nothing.
    master_ = -1;
}

}  // namespace TestSupport
