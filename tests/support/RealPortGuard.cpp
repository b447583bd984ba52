// Linked into every test program: an open of one of the machine's own serial ports
// (/dev/ttyS*, /dev/ttyUSB*, /dev/ttyACM*, or a link that leads straight to one) stops the
// program at once, before the device is touched. Opening a real UART raises its DTR and RTS
// lines and can disturb whatever is wired to it; tests use pseudo-terminal pairs and the scripted
// device instead.
//
// The wrappers replace the C library's open, open64, openat and openat64 for the whole program,
// shared libraries included. They neither allocate nor take a lock: they run before the
// sanitizers' runtimes are ready and inside them. The real function is the sanitizer's own
// interceptor when there is one (ThreadSanitizer tracks descriptors through it), else the next
// definition after this program's.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

extern "C" {
// Present in the ThreadSanitizer runtime only.
int __interceptor_open(const char* path, int flags, ...) __attribute__((weak));
int __interceptor_open64(const char* path, int flags, ...) __attribute__((weak));
}

namespace {

using OpenFunction = int (*)(const char*, int, ...);
using OpenAtFunction = int (*)(int, const char*, int, ...);

bool NamesARealPort(const char* path)
{
    static constexpr const char* kPrefixes[] = {"/dev/ttyS", "/dev/ttyUSB", "/dev/ttyACM"};
    for (const char* prefix : kPrefixes) {
        if (std::strncmp(path, prefix, std::strlen(prefix)) == 0) return true;
    }
    return false;
}

// The path itself, or the absolute target of a link (a COM entry of a device directory).
bool LeadsToARealPort(int dir, const char* path)
{
    if (path == nullptr) return false;
    if (NamesARealPort(path)) return true;
    char target[256];
    const ssize_t n = readlinkat(dir, path, target, sizeof target - 1);
    if (n <= 0) return false;
    target[n] = '\0';
    return NamesARealPort(target);
}

void RefuseARealPort(int dir, const char* path)
{
    if (!LeadsToARealPort(dir, path)) return;
    static constexpr char kText[] = "\nTEST FAULT: a test opened the machine's serial port ";
    static constexpr char kHint[] = "; use a pseudo-terminal pair or the scripted device\n";
    (void)!write(STDERR_FILENO, kText, sizeof kText - 1);
    (void)!write(STDERR_FILENO, path, std::strlen(path));
    (void)!write(STDERR_FILENO, kHint, sizeof kHint - 1);
    std::abort();
}

template <typename Function>
Function Next(std::atomic<Function>& cache, const char* name, Function interceptor)
{
    Function f = cache.load(std::memory_order_acquire);
    if (f != nullptr) return f;
    f = interceptor != nullptr ? interceptor : reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
    if (f == nullptr) std::abort();
    cache.store(f, std::memory_order_release);
    return f;
}

// The mode argument is there only when the flags ask for a new file.
mode_t ModeOf(int flags, va_list args)
{
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

std::atomic<OpenFunction> nextOpen{nullptr}, nextOpen64{nullptr};
std::atomic<OpenAtFunction> nextOpenAt{nullptr}, nextOpenAt64{nullptr};

}  // namespace

// The library's opens reach these only while they are visible from the program.
#pragma GCC visibility push(default)
extern "C" {

int open(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    RefuseARealPort(AT_FDCWD, path);
    return Next(nextOpen, "open", __interceptor_open)(path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    RefuseARealPort(AT_FDCWD, path);
    return Next(nextOpen64, "open64", __interceptor_open64)(path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    RefuseARealPort(dir, path);
    return Next<OpenAtFunction>(nextOpenAt, "openat", nullptr)(dir, path, flags, mode);
}

int openat64(int dir, const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    RefuseARealPort(dir, path);
    return Next<OpenAtFunction>(nextOpenAt64, "openat64", nullptr)(dir, path, flags, mode);
}

}  // extern "C"
#pragma GCC visibility pop
