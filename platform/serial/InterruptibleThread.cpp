#include "platform/serial/InterruptibleThread.h"

#include <pthread.h>
#include <signal.h>

#include <mutex>
#include <system_error>

namespace Serial {

namespace {

// How often Stop() repeats the signal: one sent just before the thread entered its blocking
// call is lost, the next one reaches it.
constexpr int kResignalMs = 10;

void Ignore(int) {}

void InstallHandler()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction current {};
        sigaction(TInterruptibleThread::InterruptSignal(), nullptr, &current);
        if (current.sa_handler != SIG_DFL) return;
        struct sigaction action {};
        action.sa_handler = Ignore;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;  // no SA_RESTART: the blocked call returns EINTR
        sigaction(TInterruptibleThread::InterruptSignal(), &action, nullptr);
    });
}

}  // namespace

int TInterruptibleThread::InterruptSignal()
{
    return SIGRTMAX - 1;
}

bool TInterruptibleThread::Start(void (*body)(void*), void* context)
{
    InstallHandler();
    try {
        stop_.emplace(true, false);
        left_.emplace(true, false);
        thread_ = std::thread([this, body, context] {
            body(context);
            left_->Set();
        });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void TInterruptibleThread::Stop()
{
    if (!thread_.joinable()) return;
    stopping_.store(true, std::memory_order_release);
    stop_->Set();
    while (!left_->Wait(0)) {
        pthread_kill(thread_.native_handle(), InterruptSignal());
        left_->Wait(kResignalMs);
    }
    thread_.join();
}

}  // namespace Serial
