/*
 * Checks that PostMessage from another thread reaches the window procedure on the thread that runs
 * Qt's event loop, in the order the messages were posted. It also checks that an exception thrown
 * by the window procedure goes to the pump's OnException without stopping the loop.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/qt/MessagePump.h"
#include "tests/support/OffscreenQt.h"

namespace {

// The receiver never looks at the message id, only at LParam.
constexpr unsigned kNotify = Vcl::WM_USER + 2;

class TReceiver {
public:
    // WndProc is bound to this object. The window is freed in the destructor, so the receiver must
    // outlive every post to it.
    TReceiver() : window(Vcl::AllocateHWnd(Vcl::TWndMethod::Bind<&TReceiver::WndProc>(this))) {}
    ~TReceiver() { Vcl::DeallocateHWnd(window); }
    void WndProc(Vcl::TMessage& m)
    {
        values.push_back(m.LParam);
        threads.push_back(std::this_thread::get_id());
        // The value 13 is recorded before the throw, so it still counts toward expected.
        if (m.LParam == 13) throw std::runtime_error("unlucky");
        // Quits only once every value has arrived, which makes exec return 0.
        if (values.size() == expected) QCoreApplication::quit();
    }
    Vcl::HWND window;
    std::vector<std::intptr_t> values;
    std::vector<std::thread::id> threads;
    size_t expected = 0;
};

}  // namespace

TEST(QtMessagePumpTest, DeliversPostsFromOtherThreadsOnTheEventLoopInOrder)
{
    TestSupport::EnsureOffscreenApplication();
    QtPlatform::TMessagePump pump;
    std::vector<std::string> failures;
    pump.OnException = [&](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& x) {
            failures.push_back(x.what());
        }
    };

    TReceiver r;
    r.expected = 500;
    std::thread poster([&] {
        for (int i = 0; i < 500; ++i) Vcl::PostMessage(r.window, kNotify, 0, i);
    });
    // If fewer than 500 values arrive within 10 s, exec returns 1 and the expectation below fails.
    QTimer::singleShot(10000, [] { QCoreApplication::exit(1); });  // a failure, not a wait
    EXPECT_EQ(QCoreApplication::exec(), 0);
    // A normal quit means all 500 posts were delivered, so the poster has finished by then.
    poster.join();

    ASSERT_EQ(r.values.size(), 500u);
    for (size_t i = 0; i < r.values.size(); ++i) {
        EXPECT_EQ(r.values[i], static_cast<std::intptr_t>(i));
        EXPECT_EQ(r.threads[i], std::this_thread::get_id());
    }
    EXPECT_EQ(failures, std::vector<std::string>{"unlucky"});  // and the loop went on after it
}
