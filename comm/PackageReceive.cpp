// TCommPackage receivers: the head/tail state machine (modes 0 and 1, on the engine's read
// thread) and the silence receiver on the timer thread (mode 2). Both run under the layer's
// lock, read the engine in chunks on the stack and allocate nothing.
#include <algorithm>
#include <climits>
#include <cstring>

#include "comm/internal/PackageShared.h"
#include "comm/TOrvaneCommPkg.h"

namespace OrvaneComm32 {

namespace {

constexpr long kReadChunk = 2048;

}  // namespace

void TCommPackage::_ReadHeadTailPackage()
{
    unsigned char chunk[kReadChunk];
    TCommPackageHead* record = _Head(receiveRecord_);
    unsigned char* payload = record->Data();
    const std::uint32_t limit = packageSize_;
    std::uint32_t length = record->Length;
    bool inFrame = inFrame_;
    bool escape = escape_;
    for (;;) {
        const long n = engine_->Read(chunk, kReadChunk);
        if (n <= 0) break;
        const unsigned char head = FrameHead, tail = FrameTail, ctrl = FrameCtrl;
        for (long i = 0; i < n; ++i) {
            const unsigned char c = chunk[i];
            if (!escape && c == head) {
                // A head starts a package, also inside a frame: what was gathered is dropped.
                length = 0;
                inFrame = true;
            } else if (!inFrame) {
                // Dropped; a control byte still escapes the next byte, so that an escaped head
                // outside a frame starts none.
                escape = !escape && c == ctrl;
            } else if (escape || (c != ctrl && c != tail)) {
                escape = false;
                if (length < limit) payload[length++] = c;  // beyond PackageSize: dropped
            } else if (c == ctrl) {
                escape = true;
            } else {
                record->Length = length;
                receiveQueue_->In(record);  // a full queue drops the package
                length = 0;
                inFrame = false;
            }
        }
    }
    record->Length = length;
    inFrame_ = inFrame;
    escape_ = escape;
}

bool TCommPackage::_ReadTimeoutPackage()
{
    unsigned char chunk[kReadChunk];
    TCommPackageHead* record = _Head(receiveRecord_);
    bool readAny = false;
    for (;;) {
        const long n = engine_->Read(chunk, kReadChunk);
        if (n <= 0) return readAny;
        readAny = true;
        const std::uint32_t take = std::min<std::uint32_t>(static_cast<std::uint32_t>(n), packageSize_ - record->Length);
        std::memcpy(record->Data() + record->Length, chunk, take);
        record->Length += take;
    }
}

// ---------------------------------------------------------------------------------------------
// Timer thread

void TCommPackage::_fnTimerThread(void* shared)
{
    auto* share = static_cast<std::shared_ptr<TTimerShared>*>(shared);
    const std::shared_ptr<TTimerShared> held = std::move(*share);
    delete share;
    if (held) _TimerThread(*held);
}

void TCommPackage::_TimerThread(TTimerShared& shared)
{
    shared.alive = true;
    try {
        int timeout = Rtl::kInfinite;
        while (shared.running) {
            shared.wake.Wait(timeout);
            TCommPackage* sender;
            bool queued;
            {
                std::lock_guard<std::mutex> guard(shared.lock);
                if (!shared.running) break;
                sender = shared.owner;
                queued = sender->_TimerPass();
                timeout = sender->_TimerWait();
            }
            // Through CallNotify, so that a derived class hears of it. ShutDown waits for the
            // thread to come back from it; afterwards only the shared record is touched.
            if (queued) {
                try {
                    sender->CallNotify(EV_RXCHAR);
                } catch (...) {
                    // An owner's handler must not end the silence receiver.
                }
            }
        }
    } catch (...) {
        // Only the lock can throw here; the thread ends and the flag below tells so.
    }
    shared.alive = false;
}

bool TCommPackage::_TimerPass()
{
    if (!active_ || packageType_ != cptFrameTimeout) return false;
    TCommPackageHead* record = _Head(receiveRecord_);
    if (_ReadTimeoutPackage() || record->Length == 0) return false;
    receiveQueue_->In(record);  // a full queue drops the package
    record->Length = 0;
    return true;
}

int TCommPackage::_TimerWait() const
{
    if (!active_ || packageType_ != cptFrameTimeout) return Rtl::kInfinite;
    const std::uint32_t interval = packageInterval_;
    // Without an interval every pass follows the last at once; once nothing is gathered, the
    // thread sleeps until the engine reports bytes (fNewCommNotify wakes it) instead of spinning.
    if (interval == 0 && _Head(receiveRecord_)->Length == 0) return Rtl::kInfinite;
    return interval > static_cast<std::uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(interval);
}

}  // namespace OrvaneComm32
