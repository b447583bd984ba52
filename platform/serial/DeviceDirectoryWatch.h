#pragma once
// Waits in the kernel (inotify) for entries of the device directories to come or go: the
// device directory itself (see DevicePaths.h) and its serial/by-id folder, which udev makes
// with the first adapter that has an id and removes with the last. The folder is watched
// whenever it exists; it is looked for again before each wait.
#include <string>

#include "platform/rtl/Event.h"

namespace Serial {

class TDeviceDirectoryWatch {
public:
    // Watches the directories as they are now. Throws std::system_error when the system gives
    // no inotify descriptor or the device directory cannot be watched.
    TDeviceDirectoryWatch();
    ~TDeviceDirectoryWatch();
    TDeviceDirectoryWatch(const TDeviceDirectoryWatch&) = delete;
    TDeviceDirectoryWatch& operator=(const TDeviceDirectoryWatch&) = delete;

    // Blocks until an entry of a watched directory is made, removed or renamed (true; every
    // change that waits is consumed) or stop is signalled (false; stop wins when both are).
    bool WaitForChange(Rtl::TEvent& stop);

private:
    void WatchById();
    void Consume();

    int fd_;
    int byIdWatch_ = -1;
    std::string byId_;
};

}  // namespace Serial
