// The process short of descriptors: opening a port and making an engine or a comm device
// component fail cleanly at each step that needs one, give back everything they took (the leak
// checker sees any memory they keep), and work again once descriptors are there.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "comm/OvCommDevice.h"
#include "tests/support/CallbackLog.h"
#include "tests/support/NamedLine.h"
#include "tests/support/ProcessCounts.h"

namespace {

using namespace OrvaneComm32;
using TestSupport::ErrorCodeOf;
using TestSupport::ProcessCounts;

// The undefined-behaviour checker proves an object's dynamic type, the first time it meets a
// pair of a type and a use, by copying the object's type record through a pipe of its own; short
// of descriptors that pipe fails and the checker takes a sound object for one without a valid
// type. So each test first runs what it will run short of descriptors once with descriptors to
// spare - a good cycle, a refused one, the exceptions a shortage raises - and the checker has
// met every pair before the shortage begins.
void MeetTheExceptionsOfAShortage()
{
    EXPECT_THROW(throw std::system_error(EMFILE, std::generic_category(), "eventfd"), std::system_error);
    EXPECT_THROW(throw EComm32Error(ecCreateWriteEvent), EComm32Error);
}

// Lets the process open at most `extra` descriptors more, for the object's lifetime: the gaps
// below its highest descriptor are filled, and the limit is set just above it.
class DescriptorLimit {
public:
    explicit DescriptorLimit(int extra)
    {
        getrlimit(RLIMIT_NOFILE, &old_);
        int highest = -1;  // of those open while they are listed, the listing's own included
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
            highest = std::max(highest, std::stoi(entry.path().filename()));
        int fd;
        while ((fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0 && fd < highest) fillers_.push_back(fd);
        if (fd >= 0) close(fd);  // no gap is left below it: it is the next one opened
        rlimit lowered = old_;
        lowered.rlim_cur = static_cast<rlim_t>(fd + extra);
        setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~DescriptorLimit()
    {
        setrlimit(RLIMIT_NOFILE, &old_);
        for (const int fd : fillers_) close(fd);
    }
    DescriptorLimit(const DescriptorLimit&) = delete;
    DescriptorLimit& operator=(const DescriptorLimit&) = delete;

private:
    rlimit old_;
    std::vector<int> fillers_;
};

// With ever more descriptors to spare, Open fails at each step that needs some - the device,
// the read thread's events, the write thread's events - and then succeeds. A failed Open leaves
// the port closed and every descriptor given back.
TEST(DescriptorShortageTest, OpenFailsAtEachStepInTurnThenSucceeds)
{
    std::thread([] {}).join();  // the sanitizer's own thread, before anything is counted
    TestSupport::NamedLine line;
    TestSupport::CallbackLog log;
    TComm32 comm;
    const ProcessCounts before = ProcessCounts::Now();
    comm.fSetPortName(u"/nonexistent/COM9");
    EXPECT_EQ(ErrorCodeOf([&] { comm.Open(); }), ecOpenPort);
    comm.fSetPort(9);
    comm.Open();
    comm.Close();
    MeetTheExceptionsOfAShortage();
    std::vector<int> codes;  // each different outcome, in the order they came
    for (int extra = 0; extra < 40 && (codes.empty() || codes.back() != 0); ++extra) {
        int code;
        {
            DescriptorLimit limit(extra);
            code = ErrorCodeOf([&] { comm.Open(); });
            EXPECT_EQ(comm.Active(), code == 0);
            comm.Close();
        }
        if (codes.empty() || codes.back() != code) codes.push_back(code);
        EXPECT_TRUE(log.WaitUntil([&] { return ProcessCounts::Now() == before; })) << extra << " to spare";
    }
    EXPECT_EQ(codes, (std::vector<int>{ecOpenPort, ecCreateReadEvent, ecCreateWriteEvent, 0}));

    comm.Open();
    line.Far().Send("alive");
    EXPECT_TRUE(log.WaitUntil([&] { return comm.InQueue()->Count() == 5; }));
    comm.Close();
}

// Making an engine needs a descriptor for the write thread's wake event: short of it, the
// constructor raises code 10 and keeps nothing (its two queues included).
TEST(DescriptorShortageTest, EngineThatCannotBeMadeRaisesCode10AndKeepsNothing)
{
    delete new TComm32;
    MeetTheExceptionsOfAShortage();
    DescriptorLimit limit(0);
    EXPECT_EQ(ErrorCodeOf([] { delete new TComm32; }), ecCreateWriteEvent);
}

// Making a component needs descriptors too (its thread's message queue, the engine's and the
// package layer's events): short of them, the constructor raises and leaves nothing.
TEST(DescriptorShortageTest, ComponentThatCannotBeMadeLeavesNothing)
{
    std::thread([] {}).join();
    TComponent owner(nullptr);
    delete new TOvCommDevice(&owner);
    MeetTheExceptionsOfAShortage();
    int refused = 0;
    bool made = false;
    // On a thread of its own, so that the thread's message queue is made under the limit too.
    std::thread([&] {
        for (int extra = 0; extra < 20 && !made; ++extra) {
            DescriptorLimit limit(extra);
            try {
                delete new TOvCommDevice(&owner);
                made = true;
            } catch (const std::exception&) {
                ++refused;
                EXPECT_EQ(owner.ComponentCount(), 0);
            }
        }
    }).join();
    EXPECT_GT(refused, 0);
    EXPECT_TRUE(made);
    EXPECT_EQ(owner.ComponentCount(), 0);
}

}  // namespace
