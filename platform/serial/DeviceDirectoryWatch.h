#pragma once
// Waits in the kernel (inotify) for entries of the device directories to come or go: the
// device directory itself (see DevicePaths.h), its serial and serial/by-id folders, which udev
// makes with the first adapter that has an id and removes with the last, and the folders that the links
// in the device directory lead into (a COM alias in a private device directory that names
// /dev/ttyUSB0 goes dead when /dev/ttyUSB0 goes). Folders that may come later are looked for
// again before each wait.
#include <map>
#include <string>

#include "platform/rtl/Event.h"
#include "platform/rtl/Export.h"

namespace Serial {

class ORVANE_EXPORT TDeviceDirectoryWatch {
public:
    // Watches the directories as they are now. Throws std::system_error when the system gives
    // no inotify descriptor or the device directory cannot be watched.
    TDeviceDirectoryWatch();
    ~TDeviceDirectoryWatch();
    TDeviceDirectoryWatch(const TDeviceDirectoryWatch&) = delete;
    TDeviceDirectoryWatch& operator=(const TDeviceDirectoryWatch&) = delete;

    // Blocks until an entry of a watched directory is made, removed or renamed, or a folder is
    // watched anew (true; every change that waits is consumed), or stop is signalled (false;
    // stop wins when both are).
    bool WaitForChange(Rtl::TEvent& stop);

private:
    bool WatchFolders();
    bool WatchFolder(const std::string& folder);
    void Consume();

    int fd_;
    std::string serial_;  // <device directory>/serial
    // The folders watched, the device directory among them: a link leading into a folder already
    // watched adds no watch.
    std::map<std::string, int> folders_;
};

}  // namespace Serial
