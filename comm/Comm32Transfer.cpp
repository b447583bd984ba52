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

// The owner consumes the receive queue, so it empties it itself, while the read thread goes on.
void TComm32::PurgeRead(bool abort)
{
    if (!active_) return;
    Device()->PurgeComm(Serial::PURGE_RXCLEAR | (abort ? Serial::PURGE_RXABORT : 0));
    inQueue_->Discard();
}

// The write thread consumes the send queue and holds the chunk it took, so it carries the purge
// out (WriteLoop). The chunk was taken before the purge: a write of it in progress is ended
// whatever `abort` says, and the driver's output goes, which also ends a wait for it to drain.
void TComm32::PurgeWrite(bool)
{
    if (!active_) return;
    port_->WritePurgeAsked.store(true, std::memory_order_release);
    writeWake_.Set();
    Device()->PurgeComm(Serial::PURGE_TXCLEAR | Serial::PURGE_TXABORT);
    Rtl::WaitForAny({&*port_->WritePurged, &*port_->WriteLeft});
    // A write that began just as the purge was asked may have put bytes into the driver since.
    Device()->PurgeComm(Serial::PURGE_TXCLEAR);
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
