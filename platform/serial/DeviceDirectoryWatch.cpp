#include "platform/serial/DeviceDirectoryWatch.h"

#include <dirent.h>
#include <limits.h>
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
    : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), serial_(DeviceDirectory() + "/serial")
{
    if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "inotify_init1");
    if (!WatchFolder(DeviceDirectory())) {
        const int error = errno;
        close(fd_);
        throw std::system_error(error, std::generic_category(), "inotify_add_watch " + DeviceDirectory());
    }
    WatchFolders();
}

TDeviceDirectoryWatch::~TDeviceDirectoryWatch()
{
    close(fd_);
}

// The serial folder and its by-id folder (the first tells when the second is made), and the
// folders of the device directory's links' targets: those not watched yet that exist now.
// True when one was added: what it holds may have changed before its watch began.
bool TDeviceDirectoryWatch::WatchFolders()
{
    bool added = WatchFolder(serial_);
    added = WatchFolder(serial_ + "/by-id") || added;
    const std::string directory = DeviceDirectory();
    DIR* entries = opendir(directory.c_str());
    if (entries == nullptr) return added;
    while (const dirent* entry = readdir(entries)) {
        if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) continue;
        char target[PATH_MAX];
        const ssize_t n = readlinkat(dirfd(entries), entry->d_name, target, sizeof target - 1);
        if (n <= 0) continue;
        std::string path(target, static_cast<size_t>(n));
        if (path[0] != '/') path = directory + "/" + path;
        const size_t slash = path.rfind('/');
        added = WatchFolder(slash == 0 ? "/" : path.substr(0, slash)) || added;
    }
    closedir(entries);
    return added;
}

bool TDeviceDirectoryWatch::WatchFolder(const std::string& folder)
{
    if (folders_.count(folder) != 0) return false;
    const int watch = inotify_add_watch(fd_, folder.c_str(), kEntryEvents | IN_ONLYDIR);
    if (watch < 0) return false;
    folders_.emplace(folder, watch);
    return true;
}

bool TDeviceDirectoryWatch::WaitForChange(Rtl::TEvent& stop)
{
    for (;;) {
        if (WatchFolders()) return true;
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

// Reads every waiting event; forgets the watch of a folder that went (it is looked for again).
void TDeviceDirectoryWatch::Consume()
{
    alignas(inotify_event) char buffer[kEventBufferSize];
    for (;;) {
        const ssize_t n = read(fd_, buffer, sizeof buffer);
        if (n <= 0) return;  // EAGAIN: nothing more waits
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if ((event->mask & IN_IGNORED) != 0) {
                std::erase_if(folders_, [event](const auto& folder) { return folder.second == event->wd; });
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

}  // namespace Serial
