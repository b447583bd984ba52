/*
 * Keeps COM9 of a private device directory linked to the slave of a fresh pty pair, and holds that
 * slave open until Unplug.
 */
#include "tests/support/NamedLine.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

namespace TestSupport {

NamedLine::NamedLine()
{
    Plug();
}

NamedLine::~NamedLine()
{
    Unplug();
}

void NamedLine::Plug()
{
    // The old pair and its held descriptor are released before the new pair is made.
    Unplug();
    pty_ = std::make_unique<PtyPair>();
    holder_ = open(pty_->SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (holder_ < 0) throw std::runtime_error("cannot hold " + pty_->SlavePath());
    std::filesystem::remove(dir_.Path() + "/COM9");
    dir_.Symlink(pty_->SlavePath(), "COM9");
}

bool NamedLine::Full() const
{
    // The held near end shares the terminal's output buffer with the port's own descriptor.
    pollfd p{holder_, POLLOUT, 0};
    // A zero result means no POLLOUT: a write would block.
    return poll(&p, 1, 0) == 0;
}

void NamedLine::Unplug()
{
    pty_.reset();
    if (holder_ >= 0) close(holder_);
    // Resetting to -1 lets Plug and the destructor both call Unplug without closing twice.
    holder_ = -1;
}

}  // namespace TestSupport
