#include "platform/rtl/Thread.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace Rtl {

namespace {

// Room for the sanitizers' own frames and for the C library; the stack is reserved, not
// committed, so the excess costs address space only.
constexpr std::size_t kMinimumStack = 256 * 1024;

struct ThreadStart {
    void (*fn)(void*);
    void* arg;
};

void* Trampoline(void* p)
{
    const ThreadStart start = *static_cast<ThreadStart*>(p);
    delete static_cast<ThreadStart*>(p);
    start.fn(start.arg);
    return nullptr;
}

}  // namespace

bool StartThread(void (*fn)(void*), void* arg, std::size_t stackSize)
{
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attr, stackSize < kMinimumStack ? kMinimumStack : stackSize);
    auto* start = new ThreadStart{fn, arg};
    pthread_t thread;
    const int rc = pthread_create(&thread, &attr, Trampoline, start);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete start;
        return false;
    }
    return true;
}

void RaiseCurrentThreadPriority()
{
    // Linux keeps a nice value per thread; lowering it needs CAP_SYS_NICE, so failure is normal.
    const auto tid = static_cast<id_t>(syscall(SYS_gettid));
    setpriority(PRIO_PROCESS, tid, -10);
}

void Sleep(unsigned ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace Rtl
