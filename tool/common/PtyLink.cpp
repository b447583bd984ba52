#include "tool/common/PtyLink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "platform/serial/TtySettings.h"

namespace Kestrion {

namespace {

[[noreturn]] void Fail(const std::string& what, int error)
{
    throw std::runtime_error(what + ": " + std::strerror(error));
}

// The target of the symlink at path, or empty when path is no symlink.
std::string LinkTarget(const std::string& path)
{
    char target[4096];
    const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
    return n < 0 ? std::string() : std::string(target, static_cast<std::size_t>(n));
}

// Whether the symlink at path was left by a run that has ended. A pseudo-terminal's far end
// exists only while a process holds its near end, so a symlink that leads nowhere is stale, and
// so is one that leads to farEnd, the pair this run has just made: its number was free, so the
// run that linked it has ended. A symlink to any other device that exists is another program's.
bool IsStaleSymlink(const std::string& path, const std::string& farEnd)
{
    struct stat link, target, ours;
    if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return false;
    if (stat(path.c_str(), &target) != 0) return errno == ENOENT;
    return stat(farEnd.c_str(), &ours) == 0 && S_ISCHR(target.st_mode) && target.st_rdev == ours.st_rdev;
}

void MakeLink(const std::string& target, const std::string& linkPath)
{
    const std::filesystem::path parent = std::filesystem::path(linkPath).parent_path();
    std::error_code ec;
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    if (ec) Fail("cannot make the folder " + parent.string(), ec.value());

    if (symlink(target.c_str(), linkPath.c_str()) == 0) return;
    int error = errno;
    if (error == EEXIST && IsStaleSymlink(linkPath, target)) {
        // Left by a run that could not clean up.
        if (unlink(linkPath.c_str()) == 0 && symlink(target.c_str(), linkPath.c_str()) == 0) return;
        error = errno;
    }
    if (error == EEXIST)
        throw std::runtime_error(linkPath + " already exists and is not a stale symlink; remove it or choose another path");
    Fail("cannot make the symlink " + linkPath, error);
}

}  // namespace

TPtyLink::TPtyLink(const std::string& linkPath) : master_(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)), linkPath_(linkPath)
{
    if (master_ < 0) Fail("cannot make a pseudo-terminal", errno);
    try {
        char name[128];
        if (grantpt(master_) != 0 || unlockpt(master_) != 0) Fail("cannot unlock the pseudo-terminal", errno);
        if (const int error = ptsname_r(master_, name, sizeof name); error != 0) Fail("cannot name the pseudo-terminal", error);
        farEnd_ = name;

        // The line settings of a pair live with its far end; start it raw so that a program
        // that opens it without setting it up still sees the bytes unchanged and unechoed.
        if (!Serial::MakeTtyRaw(master_)) Fail("cannot set the pseudo-terminal raw", errno);

        MakeLink(farEnd_, linkPath_);
        linked_ = true;
    } catch (...) {
        close(master_);
        throw;
    }
}

TPtyLink::~TPtyLink()
{
    RemoveLink();
    close(master_);
}

void TPtyLink::RemoveLink()
{
    if (!linked_) return;
    linked_ = false;
    if (LinkTarget(linkPath_) == farEnd_) unlink(linkPath_.c_str());
}

}  // namespace Kestrion
