#include "tool/cli/StopSignal.h"

#include <csignal>

namespace Kestrion {

namespace {

Rtl::TEvent* stopEvent = nullptr;

void RequestStop(int)
{
    stopEvent->Set();
}

}  // namespace

Rtl::TEvent& CatchStopSignals()
{
    static Rtl::TEvent stop(true, false);
    stopEvent = &stop;
    // The C library's signal(): the handler stays installed (glibc gives BSD semantics).
    std::signal(SIGINT, RequestStop);
    std::signal(SIGTERM, RequestStop);
    return stop;
}

TStopWake::TStopWake(Rtl::TEvent& stop)
    : stop_(stop), window_(Vcl::AllocateHWnd(Vcl::TWndMethod::Bind<&TStopWake::Ignore>(this))), watcher_(&TStopWake::Watch, this)
{
}

TStopWake::~TStopWake()
{
    done_.Set();
    watcher_.join();
    Vcl::DeallocateHWnd(window_);
}

void TStopWake::Ignore(Vcl::TMessage&)
{
    // The message only wakes the loop; the loop looks at the stop event itself.
}

void TStopWake::Watch()
{
    if (Rtl::WaitForAny({&done_, &stop_}) == 1) Vcl::PostMessage(window_, Vcl::WM_USER, 0, 0);
}

}  // namespace Kestrion
