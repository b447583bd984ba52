/*
 * Implements the serial-device interface over the near end of a pseudo-terminal pair, with poll
 * over three descriptors: stop, the pair and an attention event. WaitCommEvent reports received
 * data when the pair is readable, and the events WriteFile posts in pending_. SetCommMask and
 * WriteFile set attention_ to wake a waiting thread. While the far end is closed, an inotify watch
 * on its device node lets the wait sleep until a program opens it. SetupComm and SetCommState
 * accept anything and change nothing; the modem calls return false.
 */
#include "tool/slave/PtyMasterDevice.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/serial/TtySettings.h"

namespace Kestrion {

using Serial::TWaitResult;

// On failure errno is saved before close can change it, and the watch is closed here because the
// destructor will not run for a constructor that throws.
TPtyMasterDevice::TPtyMasterDevice(const TPtyLink& pty) : fd_(pty.MasterFd()), watch_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
{
    if (watch_ < 0 || inotify_add_watch(watch_, pty.FarEnd().c_str(), IN_OPEN) < 0 ||
        fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK) != 0) {
        const int error = errno;
        if (watch_ >= 0) close(watch_);
        throw std::runtime_error("cannot watch " + pty.FarEnd() + ": " + std::strerror(error));
    }
}

TPtyMasterDevice::~TPtyMasterDevice()
{
    close(watch_);
}

bool TPtyMasterDevice::SetCommMask(std::uint32_t mask)
{
    // The counter is bumped after the mask is stored and attention_ is set last, so a waiting
    // WaitCommEvent wakes, sees the new count and returns.
    mask_.store(mask, std::memory_order_release);
    maskChanges_.fetch_add(1, std::memory_order_acq_rel);
    attention_.Set();
    return true;
}

bool TPtyMasterDevice::SetupComm(std::uint32_t, std::uint32_t)
{
    return true;
}

bool TPtyMasterDevice::GetCommState(Serial::DCB& dcb)
{
    return Serial::ReadTtySettings(fd_, dcb);
}

bool TPtyMasterDevice::SetCommState(const Serial::DCB&)
{
    return true;
}

TPtyMasterDevice::TReady TPtyMasterDevice::WaitFor(int fd, short what, Rtl::TEvent* attention, Rtl::TEvent& stop, short& revents)
{
    for (;;) {
        // A negative descriptor makes poll ignore that slot when no attention event is given.
        pollfd fds[3] = {{stop.Fd(), POLLIN, 0}, {fd, what, 0}, {attention ? attention->Fd() : -1, POLLIN, 0}};
        if (poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            return TReady::Failed;
        }
        revents = fds[1].revents;
        // Stop is checked first, then attention, so a device report that comes with either is left
        // to the next poll.
        if (fds[0].revents) return TReady::Stop;
        if (fds[2].revents) return TReady::Attention;
        return TReady::Device;
    }
}

bool TPtyMasterDevice::FarEndClosed()
{
    pollfd p{fd_, 0, 0};
    // No events are asked for, since poll reports POLLHUP regardless.
    return poll(&p, 1, 0) == 1 && (p.revents & POLLHUP);
}

TPtyMasterDevice::TReady TPtyMasterDevice::WaitForFarEnd(Rtl::TEvent& stop)
{
    // Opens seen before now are old news; one that comes after the look below stays queued.
    char events[4096];
    // Empties the queue of old open notifications; watch_ is non-blocking, so the loop ends when
    // nothing is left.
    while (read(watch_, events, sizeof events) > 0) {
    }
    // The far end was reopened before the queue was emptied, so there is no need to sleep.
    if (!FarEndClosed()) return TReady::Device;
    short revents = 0;
    return WaitFor(watch_, POLLIN, &attention_, stop, revents);
}

TWaitResult TPtyMasterDevice::WaitCommEvent(std::uint32_t& events, Rtl::TEvent& stop)
{
    events = 0;
    // The count is read once, so a SetCommMask at any point during this call ends it.
    const std::uint32_t changes = maskChanges_.load(std::memory_order_acquire);
    for (;;) {
        const std::uint32_t mask = mask_.load(std::memory_order_acquire);
        // Posted events outside the mask are cleared here, not kept for later.
        if (const std::uint32_t posted = pending_.exchange(0, std::memory_order_acq_rel) & mask) {
            events = posted;
            return TWaitResult::Done;
        }
        short revents = 0;
        // Without EV_RXCHAR in the mask the pair is polled for no events, so only a hangup,
        // attention or stop wake the wait.
        TReady why = WaitFor(fd_, (mask & Serial::EV_RXCHAR) ? POLLIN : 0, &attention_, stop, revents);
        // A hangup with no data means no far end: the wait moves to the watch instead of spinning
        // on POLLHUP.
        if (why == TReady::Device && !(revents & POLLIN) && (revents & POLLHUP)) why = WaitForFarEnd(stop);
        switch (why) {
        case TReady::Stop: return TWaitResult::Stopped;
        case TReady::Failed: return TWaitResult::Failed;
        case TReady::Attention:
            // attention_ is reset before pending_ is read again, so a Set made after this point is
            // not lost.
            attention_.Reset();
            // A changed mask ends the wait with no events.
            if (maskChanges_.load(std::memory_order_acquire) != changes) return TWaitResult::Done;
            break;
        case TReady::Device:
            if (revents & POLLIN) {
                events = Serial::EV_RXCHAR;
                return TWaitResult::Done;
            }
            break;
        }
    }
}

bool TPtyMasterDevice::ClearCommError(std::uint32_t& errors, Serial::COMSTAT* stat)
{
    errors = 0;
    if (stat == nullptr) return true;
    int in = 0;
    // FIONREAD gives the bytes waiting to be read; errors always stays 0.
    if (ioctl(fd_, FIONREAD, &in) != 0) return false;
    stat->cbInQue = static_cast<std::uint32_t>(in);
    return true;
}

TWaitResult TPtyMasterDevice::ReadFile(void* dst, std::uint32_t n, std::uint32_t& done, Rtl::TEvent& stop)
{
    done = 0;
    for (;;) {
        // fd_ is non-blocking, so read returns at once; EAGAIN leads to a poll and a new try.
        const ssize_t got = read(fd_, dst, n);
        if (got > 0) {
            done = static_cast<std::uint32_t>(got);
            return TWaitResult::Done;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got == 0 || errno != EAGAIN) return TWaitResult::Failed;  // EIO: the far end closed
        short revents = 0;
        const TReady why = WaitFor(fd_, POLLIN, nullptr, stop, revents);
        if (why == TReady::Stop) return TWaitResult::Stopped;
        // A wake without POLLIN, such as a hangup alone, ends the read as failed.
        if (why == TReady::Failed || !(revents & POLLIN)) return TWaitResult::Failed;
    }
}

TWaitResult TPtyMasterDevice::WriteFile(const void* src, std::uint32_t n, std::uint32_t& done, Rtl::TEvent& stop)
{
    const char* p = static_cast<const char*>(src);
    TWaitResult result = TWaitResult::Done;
    for (done = 0; done < n && result == TWaitResult::Done;) {
        // Checked on every pass, so a far end that closes in the middle of a write drops the rest.
        if (FarEndClosed()) {
            // Nobody listens: the bytes go out onto an empty line. Were they kept in the pair
            // instead, the next program to open it would first read a stale reply.
            done = n;
        } else if (const ssize_t put = write(fd_, p + done, n - done); put > 0) {
            done += static_cast<std::uint32_t>(put);
        } else if (put < 0 && errno == EAGAIN) {
            short revents = 0;
            const TReady why = WaitFor(fd_, POLLOUT, nullptr, stop, revents);
            if (why != TReady::Device) result = why == TReady::Stop ? TWaitResult::Stopped : TWaitResult::Failed;
        } else if (put == 0 || errno != EINTR) {
            result = TWaitResult::Failed;
        }
    }
    if (done > 0) {
        // A pair hands the bytes to its far end at once: the transmitter is empty.
        pending_.fetch_or(Serial::EV_TXEMPTY, std::memory_order_acq_rel);
        attention_.Set();
    }
    // Bytes taken count as written even when the rest failed, so that they are not sent twice.
    return done > 0 && result == TWaitResult::Failed ? TWaitResult::Done : result;
}

bool TPtyMasterDevice::PurgeComm(std::uint32_t flags)
{
    bool ok = true;
    // Both flushes are tried even when the first fails; ok is false if either failed.
    if (flags & Serial::PURGE_RXCLEAR) ok = tcflush(fd_, TCIFLUSH) == 0 && ok;
    if (flags & Serial::PURGE_TXCLEAR) ok = tcflush(fd_, TCOFLUSH) == 0 && ok;
    return ok;
}

bool TPtyMasterDevice::EscapeCommFunction(std::uint32_t)
{
    return false;
}

bool TPtyMasterDevice::GetCommModemStatus(std::uint32_t&)
{
    return false;
}

}  // namespace Kestrion
