// The component's notification windows on Windows are the system's own: a message posted from
// another thread reaches a plain GetMessageW/DispatchMessageW loop in posting order, a full
// queue refuses a post, a destroyed window's waiting messages are discarded, and the console
// pump works on the thread's system queue.
#include "platform/rtl/Event.h"
#include "platform/vcl/MessageQueue.h"

#include <windows.h>
// Our functions of these names, not the system's macros.
#undef PostMessage
#undef DefWindowProc

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

constexpr unsigned kNotify = Vcl::wmUser + 2;
constexpr int kPosted = 2000;

// A window whose procedure records the LParam of each message it receives.
class TRecorder {
public:
    TRecorder() : window(Vcl::AllocateHWnd(Vcl::TWndMethod::Bind<&TRecorder::WndProc>(this))) {}
    ~TRecorder() { Vcl::DeallocateHWnd(window); }

    void WndProc(Vcl::TMessage& m)
    {
        received.push_back(m.LParam);
        if (onMessage) onMessage(m);
        m.Result = Vcl::DefWindowProc(window, m.Msg, m.WParam, m.LParam);
    }

    HWND Handle() const { return reinterpret_cast<HWND>(window); }

    Vcl::HWND window;
    std::vector<std::intptr_t> received;
    std::function<void(Vcl::TMessage&)> onMessage;
};

// The program's own loop, with no call into the library: until r has want messages.
void PlainLoopUntil(const TRecorder& r, std::size_t want)
{
    MSG m;
    while (r.received.size() < want && GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
}

std::vector<std::intptr_t> Sequence(int count)
{
    std::vector<std::intptr_t> s;
    for (int i = 0; i < count; ++i) s.push_back(i);
    return s;
}

bool SystemQueueEmpty()
{
    MSG m;
    return !PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);
}

}  // namespace

TEST(NotifyWindowTest, IsAMessageOnlyWindowOfTheThreadThatMadeIt)
{
    TRecorder r;
    ASSERT_TRUE(IsWindow(r.Handle()));
    EXPECT_EQ(GetWindowThreadProcessId(r.Handle(), nullptr), GetCurrentThreadId());
    EXPECT_EQ(FindWindowExW(HWND_MESSAGE, nullptr, L"OrvaneNotifyWindow", nullptr), r.Handle());
    const HWND handle = r.Handle();
    Vcl::DeallocateHWnd(r.window);
    r.window = nullptr;
    EXPECT_FALSE(IsWindow(handle));
}

TEST(NotifyWindowTest, PostsFromAnotherThreadReachAPlainLoopInPostingOrder)
{
    TRecorder r;
    std::thread poster([&] {
        for (int i = 0; i < kPosted; ++i) ASSERT_TRUE(Vcl::PostMessage(r.window, kNotify, 0, i));
    });
    PlainLoopUntil(r, kPosted);
    poster.join();
    EXPECT_EQ(r.received, Sequence(kPosted));
    EXPECT_EQ(Vcl::TMessageQueue::ForCurrentThread()->Count(), 0u);
    EXPECT_TRUE(SystemQueueEmpty());
}

TEST(NotifyWindowTest, AFullQueueRefusesThePostUntilAMessageIsTaken)
{
    TRecorder r;
    const int capacity = static_cast<int>(Vcl::TMessageQueue::Capacity);
    for (int i = 0; i < capacity; ++i) ASSERT_TRUE(Vcl::PostMessage(r.window, kNotify, 0, i)) << i;
    EXPECT_EQ(Vcl::TMessageQueue::ForCurrentThread()->Count(), static_cast<std::size_t>(capacity));
    EXPECT_FALSE(Vcl::PostMessage(r.window, kNotify, 0, capacity));
    PlainLoopUntil(r, 1);
    EXPECT_TRUE(Vcl::PostMessage(r.window, kNotify, 0, capacity));
    PlainLoopUntil(r, capacity + 1);
    EXPECT_EQ(r.received, Sequence(capacity + 1));
    EXPECT_TRUE(SystemQueueEmpty());
}

TEST(NotifyWindowTest, ADestroyedWindowsWaitingMessagesAreDiscarded)
{
    TRecorder gone;
    TRecorder kept;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(Vcl::PostMessage(gone.window, kNotify, 0, i));
    ASSERT_TRUE(Vcl::PostMessage(kept.window, kNotify, 0, 7));
    Vcl::DeallocateHWnd(gone.window);
    gone.window = nullptr;
    EXPECT_EQ(Vcl::TMessageQueue::ForCurrentThread()->Count(), 1u);
    // Gone from the system's queue, not merely turned away at delivery.
    MSG first;
    ASSERT_TRUE(PeekMessageW(&first, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(first.hwnd, kept.Handle());
    PlainLoopUntil(kept, 1);
    EXPECT_EQ(kept.received, std::vector<std::intptr_t>{7});
    EXPECT_TRUE(gone.received.empty());
    EXPECT_TRUE(SystemQueueEmpty());
}

TEST(NotifyWindowTest, TheConsolePumpWorksOnTheSystemQueue)
{
    TRecorder r;
    auto q = Vcl::TMessageQueue::ForCurrentThread();
    EXPECT_FALSE(q->WaitMessage(0));
    EXPECT_EQ(q->WakeFd(), -1);

    // A wait ends on a post from another thread.
    std::thread poster([&] { Vcl::PostMessage(r.window, kNotify, 0, 1); });
    EXPECT_EQ(q->Pump(Rtl::kInfinite), 1);
    poster.join();

    // Only what waited when it was called: a handler's own post waits for the next call.
    r.onMessage = [&](Vcl::TMessage& m) {
        if (m.LParam == 2) Vcl::PostMessage(r.window, kNotify, 0, 3);
    };
    ASSERT_TRUE(Vcl::PostMessage(r.window, kNotify, 0, 2));
    EXPECT_EQ(q->ProcessMessages(), 1);
    EXPECT_EQ(q->Count(), 1u);
    EXPECT_TRUE(q->DispatchOne());
    EXPECT_FALSE(q->DispatchOne());
    EXPECT_EQ(r.received, (std::vector<std::intptr_t>{1, 2, 3}));
}

TEST(NotifyWindowTest, AHandlersExceptionReachesThePumpAndTheRestStayQueued)
{
    TRecorder r;
    r.onMessage = [](Vcl::TMessage& m) {
        if (m.LParam == 0) throw std::runtime_error("handler");
    };
    auto q = Vcl::TMessageQueue::ForCurrentThread();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(Vcl::PostMessage(r.window, kNotify, 0, i));
    EXPECT_THROW(q->ProcessMessages(), std::runtime_error);
    EXPECT_EQ(q->Count(), 2u);
    EXPECT_EQ(q->ProcessMessages(), 2);
    EXPECT_EQ(r.received, Sequence(3));
}

TEST(NotifyWindowTest, ANestedPumpInAHandlerGoesOnInOrder)
{
    TRecorder r;
    auto q = Vcl::TMessageQueue::ForCurrentThread();
    r.onMessage = [&](Vcl::TMessage& m) {
        if (m.LParam == 1) q->ProcessMessages();  // a modal box, say
    };
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(Vcl::PostMessage(r.window, kNotify, 0, i));
    q->ProcessMessages();
    EXPECT_EQ(r.received, Sequence(4));
    EXPECT_TRUE(SystemQueueEmpty());
}
