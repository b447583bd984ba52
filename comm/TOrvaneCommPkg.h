#pragma once
// OrvaneComm32 packet layer: the package queue and the package framing and assembly.
#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/rtl/Export.h"
#include "platform/rtl/SharedClosure.h"
#include "comm/TOrvaneComm32.h"

namespace OrvaneComm32 {

using Rtl::TSharedClosure;

// A bounded queue of equal-size slots, copied in and out whole. One producer calls In, one
// consumer calls Out and Read, without a lock; resets must not overlap any other operation.
class ORVANE_EXPORT TCommPackageQueue {
public:
    TCommPackageQueue(unsigned long slotCount, unsigned long slotSize);
    virtual ~TCommPackageQueue();
    TCommPackageQueue(const TCommPackageQueue&) = delete;
    TCommPackageQueue& operator=(const TCommPackageQueue&) = delete;

    // Replaces the storage (count at least 2, size at least 32); throws std::bad_alloc when it
    // cannot be had, leaving the queue without storage.
    void SetQueue(long slotCount, long slotSize);
    void fRemoveQueue();
    void Clear();

    unsigned long fGetCount() const;
    unsigned long fGetRemain() const;
    bool fIsValid() const { return storage_ != nullptr; }
    void fSetQSize(unsigned long slotCount);
    void fSetPkgSz(unsigned long slotSize);

    bool In(const void* src);
    bool Out(void* dst);
    bool Read(void* dst, unsigned long index) const;

    unsigned long Count() const { return fGetCount(); }
    unsigned long Remain() const { return fGetRemain(); }
    bool IsValid() const { return fIsValid(); }
    unsigned long QueueSize() const { return slotCount_; }
    unsigned long PackageSize() const { return slotSize_; }

private:
    unsigned char* storage_;
    std::atomic<std::uint32_t> readIndex_;
    std::atomic<std::uint32_t> writeIndex_;
    std::uint32_t slotCount_;
    std::uint32_t slotSize_;
};

// ---------------------------------------------------------------------------------------------
// Package framing and assembly

enum TCommPackageType {
    cptCompatiblePkg = 0,  // framed like cptFrameHeadTail; the owner's buffers are whole records
    cptFrameHeadTail = 1,  // head, payload with framing bytes escaped by the control byte, tail
    cptFrameTimeout = 2,   // unframed; a package ends after PackageInterval ms of silence
};

// A package record: the payload length in the machine's byte order, then the payload bytes
// directly behind it. Every slot of the package queues holds one record.
struct TCommPackageHead {
    std::uint32_t Length;

    unsigned char* Data() { return reinterpret_cast<unsigned char*>(this) + sizeof(TCommPackageHead); }
    const unsigned char* Data() const { return reinterpret_cast<const unsigned char*>(this) + sizeof(TCommPackageHead); }
};
static_assert(sizeof(TCommPackageHead) == 4, "the payload follows the 4-byte length directly");

// Turns one engine's byte stream into packages and back. It takes over the engine's
// OnCommNotify, raises its own OnNotify (bit 1: a package waits; bit 4: the send queue ran
// empty; other bits copied from the engine) and then passes every engine notification on to
// the callback that was installed before it.
//
// Threads: the owner's thread calls the setters and the owner operations; the engine's read
// thread runs the head/tail receiver and the send step; the timer thread runs the silence
// receiver. One lock per object serialises all of them; it is never held while OnNotify or the
// chained callback runs. Destroy the object while the engine raises no notifications (its
// port closed); the engine must outlive it.
class ORVANE_EXPORT TCommPackage : public TObject {
public:
    static constexpr unsigned char DefaultFrameHead = 0xEB;
    static constexpr unsigned char DefaultFrameTail = 0xEE;
    static constexpr unsigned char DefaultFrameCtrl = 0xEC;
    // The largest PackageSize whose record still fits a queue slot (slot sizes are signed
    // 32-bit); fSetPkgSz refuses larger values.
    static constexpr unsigned long MaxPackageSize = 0x7FFFFFFBUL;

    explicit TCommPackage(TComm32* comm);
    ~TCommPackage() override;

    // Modes 1 and 2: payload bytes and a size, results are lengths. Mode 0: buf is one whole
    // record of PackageSize + 4 bytes, size is not looked at, results are 1 or 0.
    // ReadPackage with a null buf or size 0 (modes 1 and 2) tells the oldest package's length
    // and leaves it queued. All return 0 while not Active.
    virtual unsigned long ReadPackage(void* buf, unsigned long size);
    virtual unsigned long WritePackage(const void* buf, unsigned long size);
    // Drop the engine's input and the received packages (the package being assembled stays).
    virtual void PurgeRead();
    // Drop the queued packages, the engine's output and the rest of the package being sent.
    virtual void PurgeWrite();
    // Raises OnNotify; every notification of the layer goes through here, the timer thread's
    // included.
    virtual void CallNotify(int NotifyType);
    // Ends the timer thread and waits for it to leave, at most 100 ms; it leaves as soon as a
    // notification it is raising has returned, and calls nothing of this object afterwards.
    // The destructor does it, but only once a derived class's part is gone: a derived class
    // that overrides CallNotify calls it first in its own destructor. Calling it again does
    // nothing.
    void ShutDown() noexcept;

    // Settings. Every change of Active, and of QueueSize, PackageSize or PackageType while
    // Active, resets the receiver and the send step and empties both queues; resizing empties
    // the queues in any case. Active stays false while a failed resize left storage missing.
    bool Active() const { return active_; }
    void fSetActive(bool active);
    unsigned long QueueSize() const { return queueSize_; }
    void fSetQSize(unsigned long count);
    unsigned long PackageSize() const { return packageSize_; }
    // Throws std::length_error above MaxPackageSize (nothing changes) and std::bad_alloc when
    // the storage cannot be had (the layer is then inactive).
    void fSetPkgSz(unsigned long size);
    TCommPackageType PackageType() const { return packageType_; }
    void fSetPkgType(TCommPackageType type);
    unsigned long PackageInterval() const { return packageInterval_; }
    void fSetPkgInterval(unsigned long ms);
    bool DoubleFrameMark() const { return doubleFrameMark_; }
    void fSetDblFrameMark(bool doubled);

    // Written directly; a change applies from the next byte received or package encoded.
    std::atomic<unsigned char> FrameHead{DefaultFrameHead};
    std::atomic<unsigned char> FrameTail{DefaultFrameTail};
    std::atomic<unsigned char> FrameCtrl{DefaultFrameCtrl};

    TSharedClosure<void(TObject* Sender, int NotifyType)> OnNotify;

private:
    struct TTimerShared;
    using TRecord = std::unique_ptr<unsigned char[]>;

    void fNewCommNotify(TObject* Sender, int NotifyType);
    int _PackageEvents(int NotifyType);
    static void _fnTimerThread(void* shared);
    static void _TimerThread(TTimerShared& shared);
    bool _TimerPass();
    int _TimerWait() const;
    void _ReadHeadTailPackage();
    bool _ReadTimeoutPackage();
    void _EncodePackage(TCommPackageHead* out, const TCommPackageHead* in) const;
    void _WritePackage();
    void _AllocBuffer();
    void _RemoveBuffer();

    template <class Change>
    void _Reconfigure(Change change);
    void _Reset(bool active);
    bool _StorageComplete() const;
    static TCommPackageHead* _Head(const TRecord& record) { return reinterpret_cast<TCommPackageHead*>(record.get()); }

    // Written by the owner's thread under the lock, read by any thread.
    std::atomic<bool> active_{false};
    std::atomic<bool> doubleFrameMark_{false};
    std::atomic<std::uint32_t> queueSize_{16};
    std::atomic<std::uint32_t> packageSize_{4096};
    std::atomic<TCommPackageType> packageType_{cptFrameTimeout};
    std::atomic<std::uint32_t> packageInterval_{50};

    // Set by the constructor.
    TComm32* engine_ = nullptr;
    TCommNotifyEvent chained_;

    // Guarded by the lock in shared_ (see the class comment).
    bool inFrame_ = false;
    bool escape_ = false;
    std::uint32_t sentCount_ = 0;
    std::unique_ptr<TCommPackageQueue> receiveQueue_;
    std::unique_ptr<TCommPackageQueue> sendQueue_;
    TRecord receiveRecord_;
    TRecord encodedSendRecord_;
    // Holds a package between the send queue and the encoder; between send steps the owner
    // operations stage their records here.
    TRecord rawSendRecord_;

    // The lock, the wake event and the timer thread's flags, owned jointly with the timer
    // thread so that they outlive this object for as long as the thread needs them.
    std::shared_ptr<TTimerShared> shared_;
};

}  // namespace OrvaneComm32
