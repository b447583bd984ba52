// Preloaded (LD_PRELOAD) into kestrion-cli and kestrion-slave by refused_line_test.sh: a line
// driver that does not take every setting, where a pseudo-terminal takes them all. Setting the
// line (TCSETS2 and its waiting forms)
// - at 250000 baud fails with EINVAL, as a driver that refuses a rate;
// - at 500000 baud sets 460800 instead (by its code B460800), as a driver that picks the nearest
//   rate it makes;
// - with mark or space parity sets the line without it, as a driver that has neither.
// Every other call goes on to the next ioctl unchanged (a sanitizer's, or the C library's).
//
// The kernel's termios2 definitions clash with the C library's <termios.h>, so this file
// includes only the former and declares ioctl itself.
#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <dlfcn.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept;

namespace {

using Ioctl = int (*)(int, unsigned long, ...);

constexpr unsigned kRefusedRate = 250000;
constexpr unsigned kRoundedRate = 500000, kRateMade = 460800;

int Next(int fd, unsigned long request, void* argument)
{
    static const auto next = reinterpret_cast<Ioctl>(dlsym(RTLD_NEXT, "ioctl"));
    if (next == nullptr) std::abort();
    return next(fd, request, argument);
}

}  // namespace

#pragma GCC visibility push(default)
extern "C" int ioctl(int fd, unsigned long request, ...) noexcept
{
    va_list arguments;
    va_start(arguments, request);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    if (request != TCSETS2 && request != TCSETSW2 && request != TCSETSF2) return Next(fd, request, argument);
    termios2 line = *static_cast<const termios2*>(argument);
    if (line.c_ospeed == kRefusedRate) {
        errno = EINVAL;
        return -1;
    }
    if (line.c_ospeed == kRoundedRate) {
        // As a driver encodes the rate it makes: by its own code where it has one.
        line.c_cflag = (line.c_cflag & ~static_cast<tcflag_t>(CBAUD)) | B460800;
        line.c_ospeed = line.c_ispeed = kRateMade;
    }
    line.c_cflag &= ~static_cast<tcflag_t>(CMSPAR);
    return Next(fd, request, &line);
}
#pragma GCC visibility pop
