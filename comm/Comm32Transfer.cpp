// TComm32: the owner's side of the transfer (the queues, the purges) and the owner callbacks.
#include <cstring>

#include "comm/internal/Comm32Port.h"

namespace OrvaneComm32 {

long TComm32::Read(void* dst, long n)
{
    return inQueue_->Out(static_cast<char*>(dst), n);
}

long TComm32::Write(const void* src, long n)
{
    if (DisableWrite) return 0;
    const long queued = outQueue_->In(static_cast<const char*>(src), n);
    writeWake_.Set();
    return queued;
}

long TComm32::Command(const char* s)
{
    const long queued = outQueue_->In(s, static_cast<long>(std::strlen(s)));
    writeWake_.Set();
    return queued;
}

void TComm32::PurgeRead(bool abort)
{
    if (!active_) return;
    Device()->PurgeComm(Serial::PURGE_RXCLEAR | (abort ? Serial::PURGE_RXABORT : 0));
    inQueue_->Clear();
}

void TComm32::PurgeWrite(bool abort)
{
    if (!active_) return;
    Device()->PurgeComm(Serial::PURGE_TXCLEAR | (abort ? Serial::PURGE_TXABORT : 0));
    outQueue_->Clear();
}

// The owner's callbacks: whatever they throw is dropped, so a faulty handler cannot end a
// thread or interrupt Open and Close.

void TComm32::CommNotify(int NotifyType)
{
    if (OnCommNotify.IsEmpty()) return;
    try {
        OnCommNotify(this, NotifyType);
    } catch (...) {
    }
}

void TComm32::CommAfterOpen()
{
    if (AfterOpen.IsEmpty()) return;
    try {
        AfterOpen(this);
    } catch (...) {
    }
}

void TComm32::CommBeforeClose()
{
    if (BeforeClose.IsEmpty()) return;
    try {
        BeforeClose(this);
    } catch (...) {
    }
}

}  // namespace OrvaneComm32
