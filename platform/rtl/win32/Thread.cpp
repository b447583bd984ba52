// Threads started through the C run-time with the requested stack size, and detached at once:
// closing the handle lets the thread release everything itself when it ends.
#include <process.h>
#include <windows.h>

#include <cstdint>

#include "platform/rtl/Thread.h"

namespace Rtl {

namespace {

struct ThreadStart {
    void (*fn)(void*);
    void* arg;
};

unsigned __stdcall Trampoline(void* p)
{
    const ThreadStart start = *static_cast<ThreadStart*>(p);
    delete static_cast<ThreadStart*>(p);
    start.fn(start.arg);
    return 0;
}

}  // namespace

bool StartThread(void (*fn)(void*), void* arg, std::size_t stackSize)
{
    auto* start = new ThreadStart{fn, arg};
    const std::uintptr_t thread = _beginthreadex(nullptr, static_cast<unsigned>(stackSize), Trampoline, start, 0, nullptr);
    if (thread == 0) {
        delete start;
        return false;
    }
    CloseHandle(reinterpret_cast<HANDLE>(thread));
    return true;
}

void RaiseCurrentThreadPriority()
{
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
}

void Sleep(unsigned ms)
{
    ::Sleep(ms);
}

}  // namespace Rtl
