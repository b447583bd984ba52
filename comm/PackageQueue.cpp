#include <cstring>
#include <new>

#include "comm/TOrvaneCommPkg.h"

namespace OrvaneComm32 {

// The producer owns writeIndex_, the consumer readIndex_; a slot's bytes are copied before
// the index that hands it over is published (release) and the other side's index is read
// with acquire.

TCommPackageQueue::TCommPackageQueue(unsigned long slotCount, unsigned long slotSize)
    : storage_(nullptr), readIndex_(0), writeIndex_(0), slotCount_(2), slotSize_(32)
{
    SetQueue(static_cast<long>(slotCount), static_cast<long>(slotSize));
}

TCommPackageQueue::~TCommPackageQueue()
{
    fRemoveQueue();
}

void TCommPackageQueue::SetQueue(long slotCount, long slotSize)
{
    fRemoveQueue();
    // Values are taken as signed 32-bit, so 2^31 and more give the minimum.
    const auto count = static_cast<std::int32_t>(slotCount);
    const auto size = static_cast<std::int32_t>(slotSize);
    slotCount_ = count <= 2 ? 2 : static_cast<std::uint32_t>(count);
    slotSize_ = size <= 32 ? 32 : static_cast<std::uint32_t>(size);
    // Both factors are below 2^31, so the product cannot wrap in 64 bits; a block larger than
    // the machine can give fails with std::bad_alloc.
    static_assert(sizeof(std::size_t) >= 8, "slot count x slot size is computed in 64 bits");
    storage_ = new (std::nothrow) unsigned char[static_cast<std::size_t>(slotCount_) * slotSize_];
    if (storage_ == nullptr) throw std::bad_alloc();
}

void TCommPackageQueue::fRemoveQueue()
{
    delete[] storage_;
    storage_ = nullptr;
    Clear();
}

void TCommPackageQueue::Clear()
{
    readIndex_.store(0, std::memory_order_release);
    writeIndex_.store(0, std::memory_order_release);
}

unsigned long TCommPackageQueue::fGetCount() const
{
    const std::uint32_t w = writeIndex_.load(std::memory_order_acquire);
    const std::uint32_t r = readIndex_.load(std::memory_order_acquire);
    return (w - r + slotCount_) % slotCount_;
}

unsigned long TCommPackageQueue::fGetRemain() const
{
    const std::uint32_t w = writeIndex_.load(std::memory_order_acquire);
    const std::uint32_t r = readIndex_.load(std::memory_order_acquire);
    return (r - w + slotCount_ - 1) % slotCount_;
}

void TCommPackageQueue::fSetQSize(unsigned long slotCount)
{
    SetQueue(static_cast<long>(slotCount), static_cast<long>(slotSize_));
}

void TCommPackageQueue::fSetPkgSz(unsigned long slotSize)
{
    SetQueue(static_cast<long>(slotCount_), static_cast<long>(slotSize));
}

bool TCommPackageQueue::In(const void* src)
{
    if (storage_ == nullptr || src == nullptr || fGetRemain() == 0) return false;
    const std::uint32_t w = writeIndex_.load(std::memory_order_relaxed);
    std::memcpy(storage_ + static_cast<std::size_t>(w) * slotSize_, src, slotSize_);
    writeIndex_.store((w + 1) % slotCount_, std::memory_order_release);
    return true;
}

bool TCommPackageQueue::Out(void* dst)
{
    if (storage_ == nullptr || dst == nullptr || fGetCount() == 0) return false;
    const std::uint32_t r = readIndex_.load(std::memory_order_relaxed);
    std::memcpy(dst, storage_ + static_cast<std::size_t>(r) * slotSize_, slotSize_);
    readIndex_.store((r + 1) % slotCount_, std::memory_order_release);
    return true;
}

bool TCommPackageQueue::Read(void* dst, unsigned long index) const
{
    if (storage_ == nullptr || dst == nullptr || index >= fGetCount()) return false;
    const std::uint32_t r = readIndex_.load(std::memory_order_relaxed);
    const std::uint32_t slot = static_cast<std::uint32_t>((r + index) % slotCount_);
    std::memcpy(dst, storage_ + static_cast<std::size_t>(slot) * slotSize_, slotSize_);
    return true;
}

}  // namespace OrvaneComm32
