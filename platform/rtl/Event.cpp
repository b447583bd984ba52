#include "platform/rtl/Event.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <system_error>

namespace Rtl {

TEvent::TEvent(bool manualReset, bool initialState) : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)), manualReset_(manualReset)
{
    if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
    if (initialState) Set();
}

TEvent::~TEvent()
{
    close(fd_);
}

void TEvent::Set()
{
    const std::uint64_t one = 1;
    // EAGAIN only when the counter is near overflow, and then the event is signalled anyway.
    [[maybe_unused]] const auto n = write(fd_, &one, sizeof one);
}

void TEvent::Reset()
{
    std::uint64_t value;
    [[maybe_unused]] const auto n = read(fd_, &value, sizeof value);
}

bool TEvent::IsSet() const
{
    pollfd p{fd_, POLLIN, 0};
    return poll(&p, 1, 0) == 1;
}

bool TEvent::Acquire()
{
    if (manualReset_) return true;
    std::uint64_t value;
    return read(fd_, &value, sizeof value) == static_cast<ssize_t>(sizeof value);
}

bool TEvent::Wait(int timeoutMs)
{
    return WaitForAny({this}, timeoutMs) == 0;
}

int WaitForAny(std::initializer_list<TEvent*> events, int timeoutMs)
{
    pollfd fds[8];
    const size_t n = events.size() < 8 ? events.size() : 8;
    size_t i = 0;
    for (TEvent* e : events) {
        if (i == n) break;
        fds[i++] = pollfd{e->Fd(), POLLIN, 0};
    }
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        int wait = timeoutMs;
        if (timeoutMs > 0) {
            // Rounded up: a wait never ends before its time (a 1 ms wait truncated to 0 would
            // not wait at all).
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            wait = left > 0 ? static_cast<int>(left) : 0;
        }
        const int r = poll(fds, n, wait);
        if (r < 0) {
            if (errno == EINTR) continue;
            return kWaitFailed;
        }
        if (r == 0) return kWaitTimeout;
        size_t k = 0;
        for (TEvent* e : events) {
            if (k == n) break;
            if ((fds[k].revents & POLLIN) && e->Acquire()) return static_cast<int>(k);
            ++k;
        }
        // An auto-reset event was taken by another waiter between poll and read: wait again.
        if (timeoutMs == 0) return kWaitTimeout;
    }
}

}  // namespace Rtl
