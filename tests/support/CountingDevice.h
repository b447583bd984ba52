#pragma once
// A device that passes every call on to another (a terminal, say) and counts the waits for
// events that failed, so that a test on a real device can wait for the engine's retries as it
// does on the scripted line. The engine uses it as an attached handle.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/serial/SerialDevice.h"

namespace TestSupport {

class CountingDevice final : public Serial::TSerialDevice {
public:
    // Takes device over.
    explicit CountingDevice(Serial::TSerialDevice* device) : device_(device) {}

    // The waits for events that failed so far.
    std::uint32_t FailedWaits() const;
    // Waits until at least count waits have failed; false after timeoutMs.
    bool WaitForFailedWaits(std::uint32_t count, int timeoutMs = 5000) const;

    bool SetCommMask(std::uint32_t mask) override { return device_->SetCommMask(mask); }
    bool SetupComm(std::uint32_t in, std::uint32_t out) override { return device_->SetupComm(in, out); }
    bool GetCommState(Serial::DCB& dcb) override { return device_->GetCommState(dcb); }
    bool SetCommState(const Serial::DCB& dcb) override { return device_->SetCommState(dcb); }
    Serial::TWaitResult WaitCommEvent(std::uint32_t& events, Rtl::TEvent& stop) override;
    bool ClearCommError(std::uint32_t& errors, Serial::COMSTAT* stat) override { return device_->ClearCommError(errors, stat); }
    Serial::TWaitResult ReadFile(void* dst, std::uint32_t n, std::uint32_t& done, Rtl::TEvent& stop) override
    {
        return device_->ReadFile(dst, n, done, stop);
    }
    Serial::TWaitResult WriteFile(const void* src, std::uint32_t n, std::uint32_t& done, Rtl::TEvent& stop) override
    {
        return device_->WriteFile(src, n, done, stop);
    }
    bool PurgeComm(std::uint32_t flags) override { return device_->PurgeComm(flags); }
    bool EscapeCommFunction(std::uint32_t func) override { return device_->EscapeCommFunction(func); }
    bool GetCommModemStatus(std::uint32_t& status) override { return device_->GetCommModemStatus(status); }
    Serial::TWaitResult WaitTransmitted(Rtl::TEvent& stop) override { return device_->WaitTransmitted(stop); }
    bool TellsTransmitterEmpty() const override { return device_->TellsTransmitterEmpty(); }
    bool SetRs485(const Serial::TRs485Settings& asked, Serial::TRs485Settings& taken) override
    {
        return device_->SetRs485(asked, taken);
    }
    bool SetLowLatency() override { return device_->SetLowLatency(); }
    bool Gone() const override { return device_->Gone(); }

private:
    const std::unique_ptr<Serial::TSerialDevice> device_;
    mutable std::mutex mutex_;
    mutable std::condition_variable failed_;
    std::uint32_t failedWaits_ = 0;
};

}  // namespace TestSupport
