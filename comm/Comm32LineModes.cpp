// TComm32: the line modes beside the control block, RS-485 direction control and low latency:
// their settings, what Open asks of the device, and the write thread's own RTS toggle.
#include <chrono>

#include "platform/rtl/UnicodeString.h"
#include "platform/serial/LatencyTimer.h"
#include "comm/internal/Comm32Port.h"

namespace OrvaneComm32 {

namespace {

// The latency timer asked for, in milliseconds.
constexpr int kLowLatencyTimerMs = 1;

// Waits until the clock has reached `until`; false when stop was signalled first.
bool WaitUntil(Rtl::TEvent& stop, std::chrono::steady_clock::time_point until)
{
    for (auto now = std::chrono::steady_clock::now(); now < until; now = std::chrono::steady_clock::now()) {
        if (stop.Wait(static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(until - now).count()))) return false;
    }
    return true;
}

}  // namespace

void TComm32::fSetRs485(bool on)
{
    Close();
    rs485_ = on;
}

void TComm32::fSetRs485Delays(unsigned long beforeMs, unsigned long afterMs)
{
    if (beforeMs > MaxRs485Delay || afterMs > MaxRs485Delay) throw EComm32Error(ecSetCommState, portName_);
    Close();
    rs485Delays_.DelayBeforeMs = static_cast<std::uint32_t>(beforeMs);
    rs485Delays_.DelayAfterMs = static_cast<std::uint32_t>(afterMs);
}

void TComm32::fSetLowLatency(bool on)
{
    Close();
    lowLatency_ = on;
}

void TComm32::ApplyLineModes(const std::string& devicePath)
{
    rs485ByDriver_ = false;
    rs485InForce_ = {};
    lowLatencyNote_ = UnicodeString();
    if (handleAttached_) return;
    if (rs485_) {
        rs485ByDriver_ = Device()->SetRs485(rs485Delays_, rs485InForce_);
        if (!rs485ByDriver_) rs485InForce_ = rs485Delays_;
    }
    if (!lowLatency_) return;
    const bool flagSet = Device()->SetLowLatency();
    std::string timerFile;
    switch (Serial::SetLatencyTimer(devicePath, kLowLatencyTimerMs, timerFile)) {
    case Serial::TLatencyTimer::Set: break;
    case Serial::TLatencyTimer::NotWritable:
        lowLatencyNote_ = Rtl::FromUtf8("The latency timer " + timerFile +
                                        " could not be set to 1 ms (it needs root or a udev rule); received bytes may "
                                        "wait up to the adapter's timer.");
        break;
    case Serial::TLatencyTimer::None:
        if (!flagSet)
            lowLatencyNote_ = Rtl::FromUtf8("The driver of " + devicePath + " has no low-latency setting.");
        break;
    }
}

bool TComm32::RaiseRts(TPort& port)
{
    port.Device->EscapeCommFunction(Serial::SETRTS);
    const std::uint32_t delay = rs485Delays_.DelayBeforeMs;
    return delay == 0 || !port.WriteStop->Wait(static_cast<int>(delay));
}

bool TComm32::LowerRts(TPort& port, std::chrono::steady_clock::time_point lineFree)
{
    // A device that has gone transmits nothing more: RTS goes down all the same.
    if (port.Device->WaitTransmitted(*port.WriteStop) == Serial::TWaitResult::Stopped) return false;
    // Drained as far as the device can see; beyond it the bytes still need their time.
    if (!port.Device->TellsTransmitterEmpty() && !WaitUntil(*port.WriteStop, lineFree)) return false;
    const std::uint32_t delay = rs485Delays_.DelayAfterMs;
    if (delay != 0 && port.WriteStop->Wait(static_cast<int>(delay))) return false;
    port.Device->EscapeCommFunction(Serial::CLRRTS);
    return true;
}

}  // namespace OrvaneComm32
