// Baseline: blocking read and write on the terminal, a thread in poll() for arrivals.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

#include "platform/rtl/Event.h"
#include "bench/Links.h"

namespace Bench {

namespace {

class RawLink final : public Link {
public:
    explicit RawLink(int fd) : fd_(fd) {}
    ~RawLink() override
    {
        // stop_ wakes the listener's poll through its descriptor; the thread is joined before fd_
        // is closed, so it never polls a closed descriptor.
        stop_.Set();
        if (listener_.joinable()) listener_.join();
        close(fd_);
    }

    void Write(const char* p, std::size_t n) override
    {
        while (n > 0) {
            const ssize_t k = write(fd_, p, n);
            // A failed or zero write ends the call, and the rest of n is not sent.
            if (k <= 0) return;
            p += k;
            n -= static_cast<std::size_t>(k);
        }
    }

    std::size_t Read(char* p, std::size_t max, int timeoutMs) override
    {
        pollfd fds{fd_, POLLIN, 0};
        if (poll(&fds, 1, timeoutMs) <= 0) return 0;
        const ssize_t k = read(fd_, p, max);
        // A read failure or end of file gives 0, the same as a timeout.
        return k > 0 ? static_cast<std::size_t>(k) : 0;
    }

    void Listen(Arrival& arrival) override
    {
        listener_ = std::thread([this, &arrival] {
            char buffer[4096];
            for (;;) {
                // One poll watches both the terminal and stop_, so the wait without timeout (-1)
                // can still be ended by the destructor.
                pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_.Fd(), POLLIN, 0}};
                if (poll(fds, 2, -1) < 0 || fds[1].revents) return;
                // Each read takes up to 4096 bytes and gives one stamp, however many bytes it
                // took.
                if (read(fd_, buffer, sizeof buffer) > 0) arrival.Stamp();
            }
        });
    }

private:
    const int fd_;
    Rtl::TEvent stop_{true, false};
    std::thread listener_;
};

}  // namespace

std::unique_ptr<Link> OpenRawLink(const std::string& path)
{
    // O_NOCTTY keeps the terminal from becoming the process's controlling terminal.
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios t;
    if (fd < 0 || tcgetattr(fd, &t) != 0) {
        std::perror(path.c_str());
        if (fd >= 0) close(fd);
        return nullptr;
    }
    // Raw mode turns off line editing, echo and byte translation, so bytes pass unchanged for the
    // checker.
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
    return std::make_unique<RawLink>(fd);
}

}  // namespace Bench
