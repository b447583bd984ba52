#include <algorithm>
#include <cstring>
#include <new>

#include "comm/TOrvaneComm32.h"

namespace OrvaneComm32 {

// The producer owns writePos_, the consumer readPos_. Each publishes its own position with
// release after copying the bytes it covers, and reads the other side's with acquire.

TCommQueue::TCommQueue(long size) : bufSize_(size), readPos_(0), writePos_(0), buffer_(nullptr)
{
    try {
        fSetBufSize(size);
    } catch (const Exception&) {
        fSetBufSize(0);
    }
}

TCommQueue::~TCommQueue()
{
    fSetBufSize(0);
}

void TCommQueue::Clear()
{
    readPos_.store(0, std::memory_order_release);
    writePos_.store(0, std::memory_order_release);
    SignalRoom();
}

void TCommQueue::Discard()
{
    readPos_.store(writePos_.load(std::memory_order_acquire), std::memory_order_release);
    SignalRoom();
}

// The producer publishes its watch and then looks at the positions; the consumer publishes
// its position and then looks at the watch. The two fences make sure at least one of them
// sees the other: either the producer finds the room, or the consumer finds the watch.
bool TCommQueue::WatchForRoom(Rtl::TEvent& room)
{
    roomWatch_.store(&room, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (fGetRemain() > 0) {
        roomWatch_.store(nullptr, std::memory_order_relaxed);
        return false;
    }
    return true;
}

void TCommQueue::SignalRoom()
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (roomWatch_.load(std::memory_order_relaxed) == nullptr) return;
    if (Rtl::TEvent* room = roomWatch_.exchange(nullptr, std::memory_order_acq_rel)) room->Set();
}

long TCommQueue::fGetCount() const
{
    if (buffer_ == nullptr) return 0;
    const long w = writePos_.load(std::memory_order_acquire);
    const long r = readPos_.load(std::memory_order_acquire);
    return (w - r + bufSize_) % bufSize_;
}

long TCommQueue::fGetRemain() const
{
    if (buffer_ == nullptr) return 0;
    const long w = writePos_.load(std::memory_order_acquire);
    const long r = readPos_.load(std::memory_order_acquire);
    return (r - w + bufSize_ - 1) % bufSize_;
}

void TCommQueue::fSetBufSize(long size)
{
    Clear();
    if (size > 0) {
        char* block = new (std::nothrow) char[static_cast<size_t>(size)];
        if (block == nullptr) throw EComm32Error(ecOutOfMemory);
        delete[] buffer_;
        buffer_ = block;
        bufSize_ = size;
    } else {
        delete[] buffer_;
        buffer_ = nullptr;
    }
}

bool TCommQueue::In(const char* p)
{
    if (buffer_ == nullptr || p == nullptr || fGetRemain() <= 0) return false;
    const long w = writePos_.load(std::memory_order_relaxed);
    buffer_[w] = *p;
    writePos_.store((w + 1) % bufSize_, std::memory_order_release);
    return true;
}

long TCommQueue::In(const char* src, long n)
{
    if (buffer_ == nullptr || src == nullptr || n <= 0) return 0;
    const long k = std::min(n, fGetRemain());
    const long w = writePos_.load(std::memory_order_relaxed);
    const long wrap = std::max(0L, w + k - bufSize_);
    std::memcpy(buffer_ + w, src, static_cast<size_t>(k - wrap));
    std::memcpy(buffer_, src + (k - wrap), static_cast<size_t>(wrap));
    writePos_.store((w + k) % bufSize_, std::memory_order_release);
    return k;
}

bool TCommQueue::Out(char* p)
{
    if (buffer_ == nullptr || p == nullptr || fGetCount() <= 0) return false;
    const long r = readPos_.load(std::memory_order_relaxed);
    *p = buffer_[r];
    readPos_.store((r + 1) % bufSize_, std::memory_order_release);
    SignalRoom();
    return true;
}

long TCommQueue::Out(char* dst, long n)
{
    if (buffer_ == nullptr || dst == nullptr || n <= 0) return 0;
    const long k = std::min(n, fGetCount());
    const long r = readPos_.load(std::memory_order_relaxed);
    const long wrap = std::max(0L, r + k - bufSize_);
    std::memcpy(dst, buffer_ + r, static_cast<size_t>(k - wrap));
    std::memcpy(dst + (k - wrap), buffer_, static_cast<size_t>(wrap));
    readPos_.store((r + k) % bufSize_, std::memory_order_release);
    if (k > 0) SignalRoom();
    return k;
}

}  // namespace OrvaneComm32
