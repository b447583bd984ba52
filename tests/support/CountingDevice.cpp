/*
 * Forwards WaitCommEvent to the wrapped device and counts the calls that return Failed. The count
 * is kept under a mutex, and each new failure wakes WaitForFailedWaits.
 */
#include "tests/support/CountingDevice.h"

#include <chrono>

namespace TestSupport {

Serial::TWaitResult CountingDevice::WaitCommEvent(std::uint32_t& events, Rtl::TEvent& stop)
{
    // Only Failed is counted, and every result is returned unchanged.
    const Serial::TWaitResult result = device_->WaitCommEvent(events, stop);
    if (result == Serial::TWaitResult::Failed) {
        std::lock_guard lock(mutex_);
        ++failedWaits_;
        failed_.notify_all();
    }
    return result;
}

std::uint32_t CountingDevice::FailedWaits() const
{
    std::lock_guard lock(mutex_);
    return failedWaits_;
}

bool CountingDevice::WaitForFailedWaits(std::uint32_t count, int timeoutMs) const
{
    std::unique_lock lock(mutex_);
    // The check is "at least", so a count already reached before the call returns true at once.
    return failed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return failedWaits_ >= count; });
}

}  // namespace TestSupport
