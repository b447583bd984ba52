#pragma once
// A virtual serial line: a pseudo-terminal whose near end (the master) a program serves
// (kestrion-slave's --pty, each member of orvane-bus), and a symlink at a path the user chose
// that leads to its far end (/dev/pts/N), which another program opens as if it were a serial port.
#include <string>

namespace Kestrion {

class TPtyLink {
public:
    // Makes the pair in raw mode (no echo, no translation) and the symlink, making missing
    // folders of linkPath. An existing symlink left by a run that has ended (one that leads
    // nowhere, or to the far end of this new pair, whose number that run's pair had) is
    // replaced; anything else at linkPath, a symlink to a pair another process holds among
    // them, is left alone and refused. Throws std::runtime_error
    // with a message that names the path and the cause.
    explicit TPtyLink(const std::string& linkPath);
    // Removes the symlink (RemoveLink) and closes the master.
    ~TPtyLink();
    TPtyLink(const TPtyLink&) = delete;
    TPtyLink& operator=(const TPtyLink&) = delete;

    int MasterFd() const { return master_; }
    const std::string& FarEnd() const { return farEnd_; }
    const std::string& LinkPath() const { return linkPath_; }

    // Removes the symlink if it still leads to this pair's far end; another program's link put
    // there meanwhile stays. Safe to call more than once.
    void RemoveLink();

private:
    int master_;
    std::string farEnd_;
    std::string linkPath_;
    bool linked_ = false;
};

}  // namespace Kestrion
