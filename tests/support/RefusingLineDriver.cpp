// Preloaded (LD_PRELOAD) by the tests of a line driver that does not take every setting, where
// a pseudo-terminal takes them all: refused_line_test.sh into kestrion-cli and kestrion-slave,
// comm32_rs485_driver_test into itself. Setting the line (TCSETS2 and its waiting forms)
// - at 250000 baud fails with EINVAL, as a driver that refuses a rate;
// - at 500000 baud sets 460800 instead (by its code B460800), as a driver that picks the nearest
//   rate it makes;
// - with mark or space parity sets the line without it, as a driver that has neither.
// And every terminal gets an RS-485 mode (TIOCGRS485, TIOCSRS485) that, as a UART driver's,
// - is kept per device across close and open, for as long as the process lives;
// - makes no delay after sending: a mode set with one reads back with 0 (as the kernel, the
//   settings taken are also written back to the caller's record);
// - while the environment has ORVANE_STANDIN_RS485_RTS_AFTER_SEND set, has only the other
//   polarity (RTS up after sending, down while sending), as a driver whose hardware has no
//   other: a mode set with RTS up while sending reads back with RTS up after it.
// And a drain of the output (tcdrain) takes kDrainMs longer, as a USB adapter's driver that
// still holds bytes: a pseudo-terminal drains at once. A signal ends it early (EINTR), as it
// ends the blocked call.
// Every other call goes on to the next ioctl (or tcdrain) unchanged (a sanitizer's, or the C
// library's).
//
// The kernel's termios2 definitions clash with the C library's <termios.h>, so this file
// includes only the former and declares ioctl itself.
#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <dlfcn.h>
#include <linux/serial.h>
#include <sys/stat.h>
#include <time.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <iterator>
#include <mutex>

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept;
extern "C" int tcdrain(int fd);

namespace {

using Ioctl = int (*)(int, unsigned long, ...);

constexpr unsigned kRefusedRate = 250000;
constexpr unsigned kRoundedRate = 500000, kRateMade = 460800;
constexpr long kDrainMs = 50;

int Next(int fd, unsigned long request, void* argument)
{
    static const auto next = reinterpret_cast<Ioctl>(dlsym(RTLD_NEXT, "ioctl"));
    if (next == nullptr) std::abort();
    return next(fd, request, argument);
}

int SetLine(int fd, unsigned long request, const termios2& asked)
{
    termios2 line = asked;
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

// The RS-485 modes of the devices seen, by device number.
struct Rs485Mode {
    dev_t Device;
    serial_rs485 Mode;
};
std::mutex modesMutex;
Rs485Mode modes[16];
int modeCount = 0;

int Rs485(int fd, unsigned long request, serial_rs485& record)
{
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) {
        errno = ENOTTY;
        return -1;
    }
    std::lock_guard lock(modesMutex);
    Rs485Mode* found = nullptr;
    for (int i = 0; i < modeCount && found == nullptr; ++i)
        if (modes[i].Device == st.st_rdev) found = &modes[i];
    if (found == nullptr) {
        if (modeCount == static_cast<int>(std::size(modes))) std::abort();
        found = &modes[modeCount++];
        *found = Rs485Mode{st.st_rdev, {}};
    }
    if (request == TIOCSRS485) {
        found->Mode = record;
        found->Mode.delay_rts_after_send = 0;
        if (std::getenv("ORVANE_STANDIN_RS485_RTS_AFTER_SEND") != nullptr && (record.flags & SER_RS485_ENABLED))
            found->Mode.flags = (found->Mode.flags & ~static_cast<__u32>(SER_RS485_RTS_ON_SEND)) | SER_RS485_RTS_AFTER_SEND;
    }
    record = found->Mode;
    return 0;
}

}  // namespace

#pragma GCC visibility push(default)
extern "C" int ioctl(int fd, unsigned long request, ...) noexcept
{
    va_list arguments;
    va_start(arguments, request);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    switch (request) {
    case TCSETS2:
    case TCSETSW2:
    case TCSETSF2: return SetLine(fd, request, *static_cast<const termios2*>(argument));
    case TIOCGRS485:
    case TIOCSRS485: return Rs485(fd, request, *static_cast<serial_rs485*>(argument));
    default: return Next(fd, request, argument);
    }
}

extern "C" int tcdrain(int fd)
{
    static const auto next = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "tcdrain"));
    if (next == nullptr) std::abort();
    const timespec slow{0, kDrainMs * 1'000'000};
    if (nanosleep(&slow, nullptr) != 0) return -1;
    return next(fd);
}
#pragma GCC visibility pop
