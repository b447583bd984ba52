#include "tests/support/NamedLine.h"

#include <fcntl.h>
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
    Unplug();
    pty_ = std::make_unique<PtyPair>();
    holder_ = open(pty_->SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (holder_ < 0) throw std::runtime_error("cannot hold " + pty_->SlavePath());
    std::filesystem::remove(dir_.Path() + "/COM9");
    dir_.Symlink(pty_->SlavePath(), "COM9");
}

void NamedLine::Unplug()
{
    pty_.reset();
    if (holder_ >= 0) close(holder_);
    holder_ = -1;
}

}  // namespace TestSupport
