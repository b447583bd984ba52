// Preloaded into Wine's Unix side (the programs and wineserver) for the serial tests:
//
// - Modem lines for pseudo-terminals. A pseudo-terminal has none, so Wine's modem status calls
//   fail, and with them every WaitCommEvent whose mask holds a modem event. Here TIOCMGET on a
//   pseudo-terminal answers DTR and RTS as this process last set them (TIOCMSET, TIOCMBIS,
//   TIOCMBIC) together with the input lines named in the file ORVANE_WINE_MODEM_LINES ("CTS",
//   "DSR", "RI", "CD", separated by anything), read on every call, so a test raises CTS by
//   writing the file. Every other descriptor and request goes to the C library.
//
// - The real-port guard. An open of the machine's own serial ports (/dev/ttyS*, /dev/ttyUSB*,
//   /dev/ttyACM*, or a link that leads to one, such as Wine's dosdevices/com1) is refused with
//   EACCES before the device is touched, told on stderr, and recorded in the file
//   ORVANE_WINE_PORT_FAULTS, which the test run checks at its end.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

// Linux gives the pseudo-terminals' far ends these majors (UNIX98_PTY_SLAVE_MAJOR and on).
enum { kPtyMajorFirst = 136, kPtyMajorLast = 143 };

static atomic_int outputLines = TIOCM_DTR | TIOCM_RTS;

static int IsPseudoTerminal(int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return 0;
    const unsigned major = major(st.st_rdev);
    return major >= kPtyMajorFirst && major <= kPtyMajorLast;
}

// The input lines the test has raised; none when the file is not there.
static int InputLines(void)
{
    const char* path = getenv("ORVANE_WINE_MODEM_LINES");
    if (path == NULL) return 0;
    const int fd = (int)syscall(SYS_openat, AT_FDCWD, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[64];
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) return 0;
    text[n] = '\0';
    int lines = 0;
    if (strstr(text, "CTS")) lines |= TIOCM_CTS;
    if (strstr(text, "DSR")) lines |= TIOCM_DSR;
    if (strstr(text, "RI")) lines |= TIOCM_RI;
    if (strstr(text, "CD")) lines |= TIOCM_CD;
    return lines;
}

// 1 when the request is a modem-line request answered here.
static int ModemLines(unsigned long request, int* lines)
{
    const int outputs = TIOCM_DTR | TIOCM_RTS;
    switch (request) {
    case TIOCMGET: *lines = atomic_load(&outputLines) | InputLines(); return 1;
    case TIOCMSET: atomic_store(&outputLines, *lines & outputs); return 1;
    case TIOCMBIS: atomic_fetch_or(&outputLines, *lines & outputs); return 1;
    case TIOCMBIC: atomic_fetch_and(&outputLines, ~(*lines & outputs)); return 1;
    default: return 0;
    }
}

int ioctl(int fd, unsigned long request, ...)
{
    va_list args;
    va_start(args, request);
    void* arg = va_arg(args, void*);
    va_end(args);
    if ((request == TIOCMGET || request == TIOCMSET || request == TIOCMBIS || request == TIOCMBIC) &&
        IsPseudoTerminal(fd) && ModemLines(request, (int*)arg))
        return 0;
    static int (*next)(int, unsigned long, ...);
    if (next == NULL) next = (int (*)(int, unsigned long, ...))dlsym(RTLD_NEXT, "ioctl");
    return next(fd, request, arg);
}

static int NamesARealPort(const char* path)
{
    static const char* const kPrefixes[] = {"/dev/ttyS", "/dev/ttyUSB", "/dev/ttyACM"};
    for (size_t i = 0; i < sizeof kPrefixes / sizeof kPrefixes[0]; ++i) {
        if (strncmp(path, kPrefixes[i], strlen(kPrefixes[i])) == 0) return 1;
    }
    return 0;
}

// The path itself, or where its links lead (the link may be relative to dir).
static int LeadsToARealPort(int dir, const char* path)
{
    if (path == NULL) return 0;
    if (NamesARealPort(path)) return 1;
    char target[PATH_MAX];
    const ssize_t n = readlinkat(dir, path, target, sizeof target - 1);
    if (n <= 0) return 0;
    target[n] = '\0';
    if (NamesARealPort(target)) return 1;
    char resolved[PATH_MAX];
    return dir == AT_FDCWD && realpath(path, resolved) != NULL && NamesARealPort(resolved);
}

// -1 with EACCES when the path leads to a real port, after telling and recording it; else 0.
static int RefuseARealPort(int dir, const char* path)
{
    if (!LeadsToARealPort(dir, path)) return 0;
    static const char kText[] = "\nTEST FAULT: Wine was asked to open the machine's serial port ";
    (void)!write(STDERR_FILENO, kText, sizeof kText - 1);
    (void)!write(STDERR_FILENO, path, strlen(path));
    (void)!write(STDERR_FILENO, "\n", 1);
    const char* faults = getenv("ORVANE_WINE_PORT_FAULTS");
    if (faults != NULL) {
        const int fd = (int)syscall(SYS_openat, AT_FDCWD, faults, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd >= 0) {
            (void)!write(fd, path, strlen(path));
            (void)!write(fd, "\n", 1);
            close(fd);
        }
    }
    errno = EACCES;
    return -1;
}

// The open itself, past the guard; the mode follows flags when they create a file.
static int GuardedOpen(int dir, const char* path, int flags, va_list args)
{
    const int mode = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, int) : 0;
    if (RefuseARealPort(dir, path) != 0) return -1;
    return (int)syscall(SYS_openat, dir, path, flags, mode);
}

// The body of the four wrappers: the variable arguments handed on to GuardedOpen.
#define ORVANE_GUARDED_OPEN(dir)                                \
    va_list args;                                               \
    va_start(args, flags);                                      \
    const int fd = GuardedOpen(dir, path, flags, args);         \
    va_end(args);                                               \
    return fd

int open(const char* path, int flags, ...) { ORVANE_GUARDED_OPEN(AT_FDCWD); }
int open64(const char* path, int flags, ...) { ORVANE_GUARDED_OPEN(AT_FDCWD); }
int openat(int dir, const char* path, int flags, ...) { ORVANE_GUARDED_OPEN(dir); }
int openat64(int dir, const char* path, int flags, ...) { ORVANE_GUARDED_OPEN(dir); }
