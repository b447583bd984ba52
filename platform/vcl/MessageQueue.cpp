// What the queue does alike on every system; MessageRing.cpp (Linux) and win32/MessageQueue.cpp
// (Windows) make the rest.
#include "platform/vcl/MessageQueue.h"

namespace Vcl {

namespace {

thread_local TLoopExceptionHandler loopExceptionHandler = nullptr;

}  // namespace

void SetLoopExceptionHandler(TLoopExceptionHandler handler)
{
    loopExceptionHandler = handler;
}

TLoopExceptionHandler LoopExceptionHandler()
{
    return loopExceptionHandler;
}

std::shared_ptr<TMessageQueue> TMessageQueue::ForCurrentThread()
{
    thread_local std::shared_ptr<TMessageQueue> queue;
    if (!queue) queue = std::make_shared<TMessageQueue>();
    return queue;
}

TMessageQueue::~TMessageQueue() = default;

int TMessageQueue::Pump(int timeoutMs)
{
    return WaitMessage(timeoutMs) ? ProcessMessages() : 0;
}

}  // namespace Vcl
