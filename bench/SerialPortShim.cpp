// Interposes the three C library calls libserialport makes while it opens a port. Outside a
// TSerialPortShim's scope each one only forwards to the C library.
#include "bench/SerialPortShim.h"

#include <dlfcn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>

namespace {

thread_local bool shimActive = false;

constexpr char kPtsPrefix[] = "/sys/class/tty/pts/";
// A sysfs entry of a virtual terminal that exists on every Linux machine.
constexpr char kVirtualTty[] = "/sys/class/tty/ptmx";

const char* SysfsPath(const char* path)
{
    return shimActive && std::strncmp(path, kPtsPrefix, sizeof kPtsPrefix - 1) == 0 ? kVirtualTty : path;
}

template <class Fn>
Fn Next(const char* name)
{
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

}  // namespace

namespace Bench {

TSerialPortShim::TSerialPortShim() { shimActive = true; }
TSerialPortShim::~TSerialPortShim() { shimActive = false; }

}  // namespace Bench

// Interposing needs the calls in the program's dynamic symbol table, whatever the default.
#pragma GCC visibility push(default)
extern "C" {

int __lxstat(int version, const char* path, struct stat* st)
{
    static const auto next = Next<int (*)(int, const char*, struct stat*)>("__lxstat");
    return next(version, SysfsPath(path), st);
}

ssize_t readlink(const char* path, char* buffer, size_t size) noexcept
{
    static const auto next = Next<ssize_t (*)(const char*, char*, size_t)>("readlink");
    return next(SysfsPath(path), buffer, size);
}

int ioctl(int fd, unsigned long request, ...) noexcept
{
    static const auto next = Next<int (*)(int, unsigned long, ...)>("ioctl");
    va_list args;
    va_start(args, request);
    void* argument = va_arg(args, void*);
    va_end(args);
    const int result = next(fd, request, argument);
    const bool modemLines = request == TIOCMGET || request == TIOCMSET || request == TIOCMBIS || request == TIOCMBIC;
    if (result == 0 || !shimActive || errno != ENOTTY || !modemLines) return result;
    if (request == TIOCMGET) *static_cast<int*>(argument) = 0;
    return 0;
}

}  // extern "C"
#pragma GCC visibility pop
