// TCommPackage: construction and destruction, settings, owner operations and the engine's
// notification. The receivers live in PackageReceive.cpp, the encoder and the send step in
// PackageSend.cpp.
#include <algorithm>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <system_error>

#include "platform/rtl/Thread.h"
#include "comm/internal/PackageShared.h"
#include "comm/TOrvaneCommPkg.h"

namespace OrvaneComm32 {

namespace {

// The timer thread runs the silence receiver only; its frames are small.
constexpr std::size_t kTimerStack = 4096;
// The destructor looks at the timer thread this often, this many times (100 ms in all).
constexpr unsigned kLeavePollMs = 5;
constexpr int kLeavePolls = 20;

}  // namespace

TCommPackage::TCommPackage(TComm32* comm)
    : receiveQueue_(std::make_unique<TCommPackageQueue>(queueSize_, packageSize_ + 4)),
      sendQueue_(std::make_unique<TCommPackageQueue>(queueSize_, packageSize_ + 4)),
      shared_(std::make_shared<TTimerShared>(this))
{
    // The records are sized from the queues' slots, so the queues come first.
    _AllocBuffer();
    _Head(receiveRecord_)->Length = 0;
    _Head(encodedSendRecord_)->Length = 0;

    auto* threadShare = new std::shared_ptr<TTimerShared>(shared_);
    if (!Rtl::StartThread(&TCommPackage::_fnTimerThread, threadShare, kTimerStack)) {
        delete threadShare;
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "package timer thread");
    }

    engine_ = comm;
    chained_ = comm->OnCommNotify;
    OnNotify.Clear();
    comm->OnCommNotify = TCommNotifyEvent::Bind<&TCommPackage::fNewCommNotify>(this);
}

TCommPackage::~TCommPackage()
{
    engine_->OnCommNotify = chained_;
    ShutDown();
    // From here on the thread, should it still run, uses only the shared record.
    sendQueue_.reset();
    receiveQueue_.reset();
    _RemoveBuffer();
}

void TCommPackage::ShutDown() noexcept
{
    {
        std::lock_guard<std::mutex> guard(shared_->lock);
        shared_->running = false;
        shared_->owner = nullptr;
    }
    shared_->wake.Set();
    for (int i = 0; i < kLeavePolls && shared_->alive; ++i) Rtl::Sleep(kLeavePollMs);
}

// ---------------------------------------------------------------------------------------------
// Storage

void TCommPackage::_AllocBuffer()
{
    _RemoveBuffer();
    // A queue slot is at least 32 bytes and In and Out copy whole slots, so no record may be
    // shorter than a slot; the encoded record also takes a whole slot in silence mode.
    const std::size_t slot = receiveQueue_->PackageSize();
    const std::size_t encoded = std::max<std::size_t>(2 * static_cast<std::size_t>(packageSize_) + 8, slot);
    receiveRecord_ = std::make_unique_for_overwrite<unsigned char[]>(slot);
    encodedSendRecord_ = std::make_unique_for_overwrite<unsigned char[]>(encoded);
    rawSendRecord_ = std::make_unique_for_overwrite<unsigned char[]>(slot);
}

void TCommPackage::_RemoveBuffer()
{
    rawSendRecord_.reset();
    encodedSendRecord_.reset();
    receiveRecord_.reset();
}

bool TCommPackage::_StorageComplete() const
{
    return receiveRecord_ && encodedSendRecord_ && rawSendRecord_ && receiveQueue_->fIsValid() && sendQueue_->fIsValid();
}

// ---------------------------------------------------------------------------------------------
// Settings

void TCommPackage::_Reset(bool active)
{
    active_ = false;
    inFrame_ = false;
    escape_ = false;
    sentCount_ = 0;
    if (receiveRecord_) _Head(receiveRecord_)->Length = 0;
    if (encodedSendRecord_) _Head(encodedSendRecord_)->Length = 0;
    receiveQueue_->Clear();
    sendQueue_->Clear();
    // Storage missing after a failed resize is never used: the layer stays inactive.
    active_ = active && _StorageComplete();
    shared_->wake.Set();
}

template <class Change>
void TCommPackage::_Reconfigure(Change change)
{
    std::lock_guard<std::mutex> guard(shared_->lock);
    const bool wasActive = active_;
    if (wasActive) _Reset(false);
    change();  // may throw std::bad_alloc, leaving the layer inactive
    if (wasActive) _Reset(true);
}

void TCommPackage::fSetActive(bool active)
{
    std::lock_guard<std::mutex> guard(shared_->lock);
    _Reset(active);
}

void TCommPackage::fSetQSize(unsigned long count)
{
    _Reconfigure([&] {
        queueSize_ = static_cast<std::uint32_t>(count);
        receiveQueue_->fSetQSize(count);
        sendQueue_->fSetQSize(count);
    });
}

void TCommPackage::fSetPkgSz(unsigned long size)
{
    if (size > MaxPackageSize) throw std::length_error("package size above TCommPackage::MaxPackageSize");
    _Reconfigure([&] {
        packageSize_ = static_cast<std::uint32_t>(size);
        // Old records no longer match the slots; none may be used should a resize fail.
        _RemoveBuffer();
        receiveQueue_->fSetPkgSz(size + 4);
        sendQueue_->fSetPkgSz(size + 4);
        _AllocBuffer();
    });
}

void TCommPackage::fSetPkgType(TCommPackageType type)
{
    _Reconfigure([&] { packageType_ = type; });
}

void TCommPackage::fSetPkgInterval(unsigned long ms)
{
    // Resets nothing, so it need not wait for a pass that is under way: the interval is atomic
    // and the timer thread reads it afresh before each wait.
    packageInterval_ = static_cast<std::uint32_t>(ms);
    shared_->wake.Set();  // the timer thread takes the new interval at once
}

void TCommPackage::fSetDblFrameMark(bool doubled)
{
    std::lock_guard<std::mutex> guard(shared_->lock);
    doubleFrameMark_ = doubled;
}

// ---------------------------------------------------------------------------------------------
// Owner operations

unsigned long TCommPackage::ReadPackage(void* buf, unsigned long size)
{
    std::lock_guard<std::mutex> guard(shared_->lock);
    if (!active_) return 0;
    TCommPackageHead* staged = _Head(rawSendRecord_);
    if (packageType_ == cptCompatiblePkg) {
        // A slot may be longer than the owner's record; only the record's bytes are copied.
        if (buf == nullptr || !receiveQueue_->Out(staged)) return 0;
        std::memcpy(buf, staged, packageSize_ + sizeof(TCommPackageHead));
        return 1;
    }
    if (buf == nullptr || size == 0) return receiveQueue_->Read(staged, 0) ? staged->Length : 0;
    if (!receiveQueue_->Out(staged)) return 0;
    const unsigned long n = std::min<unsigned long>(size, staged->Length);
    std::memcpy(buf, staged->Data(), n);
    return n;
}

unsigned long TCommPackage::WritePackage(const void* buf, unsigned long size)
{
    std::lock_guard<std::mutex> guard(shared_->lock);
    if (!active_ || buf == nullptr) return 0;
    TCommPackageHead* staged = _Head(rawSendRecord_);
    unsigned long result;
    if (packageType_ == cptCompatiblePkg) {
        std::memcpy(staged, buf, packageSize_ + sizeof(TCommPackageHead));
        result = 1;
    } else {
        if (size == 0) return 0;
        result = std::min<unsigned long>(size, packageSize_);
        staged->Length = static_cast<std::uint32_t>(result);
        std::memcpy(staged->Data(), buf, result);
    }
    if (!sendQueue_->In(staged)) return 0;
    _WritePackage();
    return result;
}

void TCommPackage::PurgeRead()
{
    std::lock_guard<std::mutex> guard(shared_->lock);
    if (!active_) return;
    engine_->PurgeRead(false);
    receiveQueue_->Clear();
}

void TCommPackage::PurgeWrite()
{
    std::lock_guard<std::mutex> guard(shared_->lock);
    if (!active_) return;
    sendQueue_->Clear();
    engine_->PurgeWrite(false);
    // The engine's output is gone, and with it the start of the package being sent: its rest
    // would reach the line as a fragment, so it is dropped as well.
    _Head(encodedSendRecord_)->Length = 0;
    sentCount_ = 0;
}

void TCommPackage::CallNotify(int NotifyType)
{
    const TCommNotifyEvent notify = OnNotify.Get();
    if (notify) notify(this, NotifyType);
}

// ---------------------------------------------------------------------------------------------
// Engine notification

void TCommPackage::fNewCommNotify(TObject* Sender, int NotifyType)
{
    int out = 0;
    {
        std::lock_guard<std::mutex> guard(shared_->lock);
        if (active_) out = _PackageEvents(NotifyType);
    }
    // The chained callback is called even when OnNotify throws; the exception then goes on to
    // the engine, which discards it.
    std::exception_ptr failure;
    if (out != 0) {
        try {
            CallNotify(out);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (chained_) chained_(Sender, NotifyType);
    if (failure) std::rethrow_exception(failure);
}

int TCommPackage::_PackageEvents(int NotifyType)
{
    int out = NotifyType & ~(EV_RXCHAR | EV_TXEMPTY);
    if (NotifyType & EV_RXCHAR) {
        if (packageType_ != cptFrameTimeout) {
            _ReadHeadTailPackage();
            if (receiveQueue_->Count() != 0) out |= EV_RXCHAR;
        } else if (packageInterval_ == 0) {
            shared_->wake.Set();  // the timer thread waits for bytes (see _TimerWait)
        }
    }
    if (NotifyType & EV_TXEMPTY) {
        _WritePackage();
        if (sendQueue_->Count() == 0) out |= EV_TXEMPTY;
    }
    return out;
}

}  // namespace OrvaneComm32
