#pragma once
// OrvaneComm32 packet layer: the package queue and the package framing and assembly.
#include <atomic>
#include <cstdint>

#include "TOrvaneComm32.h"

namespace OrvaneComm32 {

// A bounded queue of equal-size slots, copied in and out whole. One producer calls In, one
// consumer calls Out and Read, without a lock; resets must not overlap any other operation.
class TCommPackageQueue {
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

}  // namespace OrvaneComm32
