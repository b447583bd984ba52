#include "platform/serial/DeviceDirectoryWatch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/serial/DevicePaths.h"

namespace Serial {

namespace {

constexpr uint32_t kEntryEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
// Room for a few dozen events per read; a full queue is reported (IN_Q_OVERFLOW) as a change.
constexpr size_t kEventBufferSize = 4096;

}  // namespace

TDeviceDirectoryWatch::TDeviceDirectoryWatch()
    : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), byId_(DeviceDirectory() + "/serial/by-id")
{
    if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "inotify_init1");
    if (inotify_add_watch(fd_, DeviceDirectory().c_str(), kEntryEvents | IN_ONLYDIR) < 0) {
        const int error = errno;
        close(fd_);
        throw std::system_error(error, std::generic_category(), "inotify_add_watch " + DeviceDirectory());
    }
    WatchById();
}

TDeviceDirectoryWatch::~TDeviceDirectoryWatch()
{
    close(fd_);
}

void TDeviceDirectoryWatch::WatchById()
{
    if (byIdWatch_ >= 0) return;
    byIdWatch_ = inotify_add_watch(fd_, byId_.c_str(), kEntryEvents | IN_ONLYDIR);
}

bool TDeviceDirectoryWatch::WaitForChange(Rtl::TEvent& stop)
{
    for (;;) {
        WatchById();
        pollfd fds[] = {{stop.Fd(), POLLIN, 0}, {fd_, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "poll");
        }
        if (fds[0].revents != 0) return false;
        if (fds[1].revents != 0) {
            Consume();
            return true;
        }
    }
}

// Reads every waiting event; notes when the by-id folder's watch has ended (the folder went).
void TDeviceDirectoryWatch::Consume()
{
    alignas(inotify_event) char buffer[kEventBufferSize];
    for (;;) {
        const ssize_t n = read(fd_, buffer, sizeof buffer);
        if (n <= 0) return;  // EAGAIN: nothing more waits
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->wd == byIdWatch_ && (event->mask & IN_IGNORED) != 0) byIdWatch_ = -1;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

}  // namespace Serial
