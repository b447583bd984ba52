/*
 * Tests a per-thread message queue as seen through windows made by AllocateHWnd. PostMessage can
 * be called from any thread and puts the message on the queue of the thread that made the window.
 * The queue's wake descriptor is readable while messages wait. DispatchOne, ProcessMessages, Pump
 * and WaitMessage deliver or wait for messages on that owner thread. TRecorder logs each delivery
 * and the thread it ran on, and the tests check order, capacity, dropping on window destruction,
 * handler exceptions, nested loops, and that the descriptor never stays readable once the queue is
 * empty.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/rtl/Event.h"
#include "platform/vcl/MessageQueue.h"
#include "tests/support/AllocationCounter.h"

namespace {

// Message numbers start above WM_USER, and the first test also posts kNotify + 1 to show that the
// number itself is carried through.
constexpr unsigned kNotify = Vcl::WM_USER + 2;

// A window whose procedure records what it receives and on which thread.
class TRecorder {
public:
    // The procedure is bound to this object, so every message for the window lands in this
    // recorder's vectors.
    TRecorder() : window(Vcl::AllocateHWnd(Vcl::TWndMethod::Bind<&TRecorder::WndProc>(this))) {}
    // DeallocateHWnd runs before the vectors are destroyed. Destroying a recorder is also how the
    // tests drop that window's queued messages.
    ~TRecorder() { Vcl::DeallocateHWnd(window); }

    void WndProc(Vcl::TMessage& m)
    {
        // The message and thread are recorded before onMessage runs, so a message whose handler
        // throws or starts a nested loop still shows up in received.
        received.push_back(m);
        threads.push_back(std::this_thread::get_id());
        if (onMessage) onMessage(m);
        m.Result = Vcl::DefWindowProc(window, m.Msg, m.WParam, m.LParam);
    }

    Vcl::HWND window;
    std::vector<Vcl::TMessage> received;
    std::vector<std::thread::id> threads;
    // Empty by default; the check in WndProc skips it then.
    std::function<void(Vcl::TMessage&)> onMessage;
};

bool Readable(int fd)
{
    // A time-out of 0 makes poll return at once, so this only samples readiness and never blocks.
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) == 1;
}

// Pumps the calling thread's queue until want messages have been delivered or 10 s pass.
void PumpUntil(const TRecorder& r, size_t want)
{
    auto q = Vcl::TMessageQueue::ForCurrentThread();
    // The loop is bounded so that a lost message cannot hang the test; the caller's size assertion
    // then fails instead.
    for (int i = 0; i < 1000 && r.received.size() < want; ++i) q->Pump(10);
}

}  // namespace

TEST(MessageQueueTest, DeliversInPostingOrderWithTheParameters)
{
    TRecorder r;
    auto q = Vcl::TMessageQueue::ForCurrentThread();
    // A fresh, empty queue must leave the descriptor unreadable.
    EXPECT_FALSE(Readable(q->WakeFd()));
    int sender = 0;
    // WParam carries a pointer value and LParam an arbitrary integer; both must come back
    // unchanged.
    ASSERT_TRUE(Vcl::PostMessage(r.window, kNotify, reinterpret_cast<std::uintptr_t>(&sender), 0x38));
    ASSERT_TRUE(Vcl::PostMessage(r.window, kNotify + 1, 7, -1));
    EXPECT_TRUE(Readable(q->WakeFd()));
    // Posting only queues the message, even on the owner thread; delivery waits for one of the
    // queue's delivery calls.
    EXPECT_TRUE(r.received.empty());  // nothing happens until the owner pumps
    // ProcessMessages returns how many messages it delivered.
    EXPECT_EQ(q->ProcessMessages(), 2);
    ASSERT_EQ(r.received.size(), 2u);
    EXPECT_EQ(r.received[0].Msg, kNotify);
    EXPECT_EQ(reinterpret_cast<int*>(r.received[0].WParam), &sender);
    EXPECT_EQ(r.received[0].LParam, 0x38);
    EXPECT_EQ(r.received[1].Msg, kNotify + 1);
    EXPECT_EQ(r.received[1].LParam, -1);
    EXPECT_FALSE(Readable(q->WakeFd()));
    // A second call finds the queue empty and delivers nothing.
    EXPECT_EQ(q->ProcessMessages(), 0);
}

TEST(MessageQueueTest, ManyPostingThreadsReachTheOwnerThreadInTheirOrder)
{
    // 4 threads each posting 2000 gives 8000 messages, all on one window.
    constexpr int kThreads = 4, kEach = 2000;
    TRecorder r;
    std::vector<std::thread> posters;
    std::atomic<int> dropped{0};
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                // WParam names the posting thread and LParam its running index, so each thread's
                // own order can be checked after interleaving.
                if (!Vcl::PostMessage(r.window, kNotify, static_cast<std::uintptr_t>(t), i)) ++dropped;
            }
        });
    }
    // The owner pumps while the posters are still running, so delivery overlaps posting.
    PumpUntil(r, kThreads * kEach);
    for (auto& p : posters) p.join();
    ASSERT_EQ(dropped.load(), 0);  // 8000 messages fit in the queue even if never pumped
    ASSERT_EQ(r.received.size(), static_cast<size_t>(kThreads * kEach));
    // next[t] is the index expected next from thread t. Messages from different threads may
    // interleave, but thread t's must arrive as 0, 1, 2 and so on.
    std::vector<std::intptr_t> next(kThreads, 0);
    for (size_t k = 0; k < r.received.size(); ++k) {
        // Every delivery, whoever posted it, runs on the owner thread.
        EXPECT_EQ(r.threads[k], std::this_thread::get_id());
        const auto t = r.received[k].WParam;
        EXPECT_EQ(r.received[k].LParam, next[t]++) << "from thread " << t;
    }
}

TEST(MessageQueueTest, PostingAllocatesNothing)
{
    if (!TestSupport::AllocationCounter::Available()) GTEST_SKIP() << "no sanitizer runtime to count allocations with";
    TRecorder r;
    Vcl::PostMessage(r.window, kNotify, 0, -1);  // the thread's first post may set up its wake-up
    const long before = TestSupport::AllocationCounter::ThisThread();
    // Only these 1000 posts are measured; the first post above is left out of the count.
    for (int i = 0; i < 1000; ++i) Vcl::PostMessage(r.window, kNotify, 0, i);
    EXPECT_EQ(TestSupport::AllocationCounter::ThisThread(), before);
    // Without this check, an equality above could also pass with a counter that counts nothing.
    auto counted = std::make_unique<int>(1);  // the counter does see allocations
    EXPECT_GT(TestSupport::AllocationCounter::ThisThread(), before);
    // Delivers the 1001 posted messages while r is still alive.
    Vcl::TMessageQueue::ForCurrentThread()->ProcessMessages();
}

TEST(MessageQueueTest, AFullQueueDropsTheMessage)
{
    TRecorder r;
    // The queue is filled to exactly Capacity, and every one of those posts must succeed.
    for (size_t i = 0; i < Vcl::TMessageQueue::Capacity; ++i) ASSERT_TRUE(Vcl::PostMessage(r.window, kNotify, 0, static_cast<std::intptr_t>(i)));
    EXPECT_FALSE(Vcl::PostMessage(r.window, kNotify, 0, -1));
    auto q = Vcl::TMessageQueue::ForCurrentThread();
    // Delivering one message frees one slot, so the next post fits again.
    ASSERT_TRUE(q->DispatchOne());
    EXPECT_TRUE(Vcl::PostMessage(r.window, kNotify, 0, -2));
    // Capacity is reached as Capacity - 1 earlier messages plus the -2 post. The -1 post was
    // refused and never queued.
    EXPECT_EQ(q->ProcessMessages(), static_cast<int>(Vcl::TMessageQueue::Capacity));
    EXPECT_EQ(r.received.back().LParam, -2);
    EXPECT_EQ(r.received[r.received.size() - 2].LParam, static_cast<std::intptr_t>(Vcl::TMessageQueue::Capacity - 1));
}

TEST(MessageQueueTest, DestroyingAWindowDropsOnlyItsMessages)
{
    TRecorder keep;
    auto gone = std::make_unique<TRecorder>();
    Vcl::PostMessage(keep.window, kNotify, 0, 1);
    Vcl::PostMessage(gone->window, kNotify, 0, 2);
    Vcl::PostMessage(keep.window, kNotify, 0, 3);
    // Destroying the recorder removes its single queued message, and the other window's two
    // messages stay in order.
    gone.reset();
    auto q = Vcl::TMessageQueue::ForCurrentThread();
    EXPECT_EQ(q->Count(), 2u);
    EXPECT_EQ(q->ProcessMessages(), 2);
    ASSERT_EQ(keep.received.size(), 2u);
    EXPECT_EQ(keep.received[1].LParam, 3);
}

TEST(MessageQueueTest, WaitMessageBlocksUntilAPostOrTheTimeOut)
{
    TRecorder r;
    auto q = Vcl::TMessageQueue::ForCurrentThread();
    // With an empty queue, a zero wait returns false at once and a 20 ms wait returns false at its
    // time-out.
    EXPECT_FALSE(q->WaitMessage(0));
    EXPECT_FALSE(q->WaitMessage(20));
    std::thread poster([&] { Vcl::PostMessage(r.window, kNotify, 0, 9); });
    // The long time-out is only a bound; the post from the other thread ends the wait.
    EXPECT_TRUE(q->WaitMessage(10000));
    poster.join();
    EXPECT_EQ(q->Pump(0), 1);
    EXPECT_EQ(r.received.at(0).LParam, 9);
}

// A stray signal on the wake descriptor with nothing queued costs one more look: the wait then
// ends at its time-out instead of returning at once for ever after.
TEST(MessageQueueTest, ALateWakeUpWithNothingQueuedEndsAtTheTimeOut)
{
    TRecorder r;
    auto q = Vcl::TMessageQueue::ForCurrentThread();
    Vcl::PostMessage(r.window, kNotify, 0, 1);
    // Empties the queue first, so the write below is a signal with nothing behind it.
    ASSERT_EQ(q->Pump(0), 1);
    const std::uint64_t lateSignal = 1;
    // Writes an 8-byte value to the descriptor directly, making it readable with no message
    // queued.
    ASSERT_EQ(write(q->WakeFd(), &lateSignal, sizeof lateSignal), static_cast<ssize_t>(sizeof lateSignal));
    EXPECT_FALSE(q->WaitMessage(20));
    // The wait has consumed the stray signal instead of leaving it for the next wait.
    EXPECT_FALSE(Readable(q->WakeFd()));
}

TEST(MessageQueueTest, ProcessMessagesTakesOnlyWhatWasWaiting)
{
    TRecorder r;
    // Each delivery posts the next one, so there is always one message waiting.
    r.onMessage = [&](Vcl::TMessage& m) { Vcl::PostMessage(r.window, kNotify, 0, m.LParam + 1); };  // reposts itself
    Vcl::PostMessage(r.window, kNotify, 0, 0);
    auto q = Vcl::TMessageQueue::ForCurrentThread();
    // Each call delivers only the one message waiting when it began, not the repost made during
    // it. Without that limit the call would never return.
    EXPECT_EQ(q->ProcessMessages(), 1);
    EXPECT_EQ(q->ProcessMessages(), 1);
    EXPECT_EQ(q->Count(), 1u);
    EXPECT_TRUE(Readable(q->WakeFd()));
    // Clears the hook, so the last call delivers the one remaining message without posting
    // another.
    r.onMessage = nullptr;
    q->ProcessMessages();
}

TEST(MessageQueueTest, AHandlerExceptionLeavesTheRestQueued)
{
    TRecorder r;
    r.onMessage = [](Vcl::TMessage& m) {
        // Only the first message throws; messages 2 and 3 would not.
        if (m.LParam == 1) throw std::runtime_error("handler failed");
    };
    for (int i = 1; i <= 3; ++i) Vcl::PostMessage(r.window, kNotify, 0, i);
    auto q = Vcl::TMessageQueue::ForCurrentThread();
    // The exception leaves ProcessMessages. Message 1 has already been taken, so 2 and 3 remain
    // queued and the descriptor stays readable.
    EXPECT_THROW(q->ProcessMessages(), std::runtime_error);
    EXPECT_EQ(q->Count(), 2u);
    EXPECT_TRUE(Readable(q->WakeFd()));
    EXPECT_EQ(q->ProcessMessages(), 2);
    EXPECT_EQ(r.received.back().LParam, 3);
}

TEST(MessageQueueTest, ANestedLoopInAHandlerGoesOnInOrder)
{
    TRecorder r;
    std::vector<std::intptr_t> started;
    r.onMessage = [&](Vcl::TMessage& m) {
        started.push_back(m.LParam);
        // The nested call delivers 2 and 3 while message 1 is still being handled. The outer call
        // must not deliver them a second time.
        if (m.LParam == 1) Vcl::TMessageQueue::ForCurrentThread()->ProcessMessages();  // a modal box, say
    };
    for (int i = 1; i <= 3; ++i) Vcl::PostMessage(r.window, kNotify, 0, i);
    Vcl::TMessageQueue::ForCurrentThread()->ProcessMessages();
    // Each message starts exactly once, in posting order, even across the nested loop.
    EXPECT_EQ(started, (std::vector<std::intptr_t>{1, 2, 3}));
}

TEST(MessageQueueTest, EachThreadHasItsOwnQueue)
{
    TRecorder mine;
    std::thread::id otherId;
    std::vector<std::thread::id> deliveredOn;
    std::thread other([&] {
        TRecorder theirs;
        otherId = std::this_thread::get_id();
        Vcl::PostMessage(theirs.window, kNotify, 0, 1);
        // The window belongs to the main thread, so this message waits there, and the count of 1
        // below covers only theirs.
        Vcl::PostMessage(mine.window, kNotify, 0, 2);  // goes to the main thread's queue
        EXPECT_EQ(Vcl::TMessageQueue::ForCurrentThread()->ProcessMessages(), 1);
        deliveredOn = theirs.threads;
    });
    other.join();
    // Compared after the join, which makes the other thread's writes visible here.
    EXPECT_EQ(deliveredOn, std::vector<std::thread::id>{otherId});
    EXPECT_EQ(Vcl::TMessageQueue::ForCurrentThread()->ProcessMessages(), 1);
    EXPECT_EQ(mine.threads.at(0), std::this_thread::get_id());
}

// Every way of taking the last message leaves the wake descriptor unreadable: an event loop that
// watches it would otherwise wake again and again for nothing.
TEST(MessageQueueTest, TakingTheLastMessageInAnyWayLeavesTheDescriptorUnreadable)
{
    // Each case takes the single queued message by a different route. A fresh recorder per case
    // keeps the cases apart.
    struct Case {
        const char* way;
        std::function<void(Vcl::TMessageQueue&, std::unique_ptr<TRecorder>&)> take;
    } cases[] = {
        {"DispatchOne", [](Vcl::TMessageQueue& q, auto&) { EXPECT_TRUE(q.DispatchOne()); }},
        {"ProcessMessages", [](Vcl::TMessageQueue& q, auto&) { EXPECT_EQ(q.ProcessMessages(), 1); }},
        {"Pump", [](Vcl::TMessageQueue& q, auto&) { EXPECT_EQ(q.Pump(0), 1); }},
        {"a nested loop in the handler", [](Vcl::TMessageQueue& q, auto& r) {
             // Trace: the outer call delivers message 1, whose handler runs a nested loop that
             // delivers message 2. The outer call then returns 1, because it counts only what it
             // delivered itself.
             r->onMessage = [&q](Vcl::TMessage&) { q.ProcessMessages(); };
             Vcl::PostMessage(r->window, kNotify, 0, 2);
             EXPECT_EQ(q.ProcessMessages(), 1);
         }},
        {"the window going", [](Vcl::TMessageQueue&, auto& r) { r.reset(); }},
    };
    auto q = Vcl::TMessageQueue::ForCurrentThread();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        auto r = std::make_unique<TRecorder>();
        Vcl::PostMessage(r->window, kNotify, 0, 1);
        ASSERT_TRUE(Readable(q->WakeFd()));
        c.take(*q, r);
        EXPECT_EQ(q->Count(), 0u);
        EXPECT_FALSE(Readable(q->WakeFd()));
    }
}

// An owner whose loop wakes on other things as well takes messages it was not woken for, while
// posters on other threads go on. A wake-up by the descriptor then always finds a message: none
// is idle (a descriptor left readable with nothing queued would give one idle wake-up after
// another until the next post).
TEST(MessageQueueTest, AnOwnerWokenByOtherThingsNeverWakesForNothing)
{
    // 2 posters × 20000 gives 40000 messages, enough for the queue to fill and the posters to wait
    // on it.
    constexpr int kPosters = 2;
    constexpr int kPerPoster = 20000;
    TRecorder r;
    auto q = Vcl::TMessageQueue::ForCurrentThread();
    // A manual-reset event that stands for the owner's other work. Its descriptor is polled beside
    // the queue's.
    Rtl::TEvent other(true, false);
    std::vector<std::thread> posters;
    for (int p = 0; p < kPosters; ++p) {
        posters.emplace_back([&] {
            for (int i = 0; i < kPerPoster; ++i) {
                while (!Vcl::PostMessage(r.window, kNotify, 0, i)) std::this_thread::yield();  // full: the owner catches up
                other.Set();  // and something else for the owner to look at
            }
        });
    }
    size_t delivered = 0;
    long idleWakeUps = 0;
    while (delivered < static_cast<size_t>(kPosters * kPerPoster)) {
        // Like an event loop, the owner waits on both descriptors and drains the queue after
        // either one wakes it.
        pollfd fds[2] = {{q->WakeFd(), POLLIN, 0}, {other.Fd(), POLLIN, 0}};
        // 0 means 10 s passed with nothing ready; a negative value is a poll error. Either one
        // ends the loop.
        if (poll(fds, 2, 10000) <= 0) {
            ADD_FAILURE() << "nothing woke the owner; " << delivered << " delivered";
            break;
        }
        // Reset before draining, so a Set made during the drain wakes the next poll.
        if (fds[1].revents) other.Reset();
        const int n = q->ProcessMessages();
        delivered += static_cast<size_t>(n);
        // Only a wake-up that the queue descriptor caused and that found nothing to deliver counts
        // as idle.
        if ((fds[0].revents & POLLIN) && n == 0) ++idleWakeUps;
    }
    for (std::thread& t : posters) t.join();
    EXPECT_EQ(idleWakeUps, 0);
    EXPECT_EQ(r.received.size(), static_cast<size_t>(kPosters * kPerPoster));
    EXPECT_FALSE(Readable(q->WakeFd()));
}
