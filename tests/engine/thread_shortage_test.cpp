// The process unable to start the engine's threads: Open raises 11 when the read thread cannot
// start and 12 when the write thread cannot (the read thread, already running, is stopped
// again); either way the port ends closed with no thread left, and opens once threads can start.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include "comm/TOrvaneComm32.h"
#include "tests/support/ScriptedDevice.h"
#include "tests/support/CallbackLog.h"
#include "tests/support/ProcessCounts.h"
#include "tests/support/UnprivilegedUser.h"

namespace {

using namespace OrvaneComm32;
using TestSupport::ErrorCodeOf;
using TestSupport::ProcessCounts;
using TestSupport::UnprivilegedUser;

// Whether a thread can start now; one that did has left and is no longer counted on return.
bool ThreadStarts()
{
    const ProcessCounts before = ProcessCounts::Now();
    pthread_t probe;
    if (pthread_create(&probe, nullptr, [](void*) -> void* { return nullptr; }, nullptr) != 0) return false;
    pthread_join(probe, nullptr);
    // The system counts a thread until it is gone from the process's list.
    ProcessCounts::SettleTo(before, 5000);
    return true;
}

// Lets the process start `extra` threads more, for the object's lifetime. The system's limit on
// a user's threads spares root, so the process runs as a user of no privilege; the limit is then
// lowered to what that user runs now, found as the lowest at which one more thread starts, plus
// extra.
class ThreadLimit {
public:
    explicit ThreadLimit(int extra)
    {
        rlimit lowered = old_;
        for (lowered.rlim_cur = 1; lowered.rlim_cur < old_.rlim_max; ++lowered.rlim_cur) {
            setrlimit(RLIMIT_NPROC, &lowered);
            if (ThreadStarts()) break;
        }
        lowered.rlim_cur += static_cast<rlim_t>(extra) - 1;
        setrlimit(RLIMIT_NPROC, &lowered);
    }
    ~ThreadLimit() { setrlimit(RLIMIT_NPROC, &old_); }
    ThreadLimit(const ThreadLimit&) = delete;
    ThreadLimit& operator=(const ThreadLimit&) = delete;

private:
    static rlimit Current()
    {
        rlimit limit;
        getrlimit(RLIMIT_NPROC, &limit);
        return limit;
    }

    const rlimit old_ = Current();
    UnprivilegedUser user_;
};

// One test for both cases: the limit counts every thread of the user, so no other test process
// may run under it at the same time.
TEST(ThreadShortageTest, OpenRaisesTheCodeOfTheThreadThatCannotStartAndLeavesNothing)
{
    // Root that may change its user (a container can take that right away).
    if (geteuid() != 0 || !UnprivilegedUser::Possible())
        GTEST_SKIP() << "takes the thread limit of another user, which needs root";
    struct Case {
        int ThreadsToSpare;
        int Code;
    };
    const Case cases[] = {{0, ecCreateReadThread}, {1, ecCreateWriteThread}};

    Serial::TScriptedLine line("/scripted/threads");
    TestSupport::CallbackLog log;
    TComm32 comm;
    log.Attach(comm);
    comm.fSetPortName(u"/scripted/threads");
    const ProcessCounts before = ProcessCounts::Now();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ThreadsToSpare);
        {
            ThreadLimit limit(c.ThreadsToSpare);
            EXPECT_EQ(ErrorCodeOf([&] { comm.Open(); }), c.Code);
            EXPECT_FALSE(comm.Active());
            EXPECT_FALSE(line.IsOpen());
        }
        // Counted as root again: under another user a process that changed its user may not read
        // its own /proc entries.
        EXPECT_TRUE(log.WaitUntil([&] { return ProcessCounts::Now() == before; }))
            << ProcessCounts::Now().Fds << " descriptors, " << ProcessCounts::Now().Threads << " threads";
        EXPECT_TRUE(log.Entries().empty());  // never opened, so never announced

        comm.Open();
        line.Receive("alive");
        EXPECT_TRUE(log.WaitUntil([&] { return comm.InQueue()->Count() == 5; }));
        comm.Close();
        // The threads have left; the next limit is measured once the system no longer counts them.
        EXPECT_TRUE(log.WaitUntil([&] { return ProcessCounts::Now() == before; }));
        comm.InQueue()->Clear();
        log.Clear();
    }
}

}  // namespace
