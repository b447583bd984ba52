// TComm32: the line modes beside the control block, RS-485 direction control and low latency:
// their settings, what Open asks of the device, and the write thread's own RTS toggle.
#include "platform/rtl/UnicodeString.h"
#include "platform/serial/LatencyTimer.h"
#include "comm/internal/Comm32Port.h"

namespace OrvaneComm32 {

namespace {

// The latency timer asked for, in milliseconds.
constexpr int kLowLatencyTimerMs = 1;

}  // namespace

void TComm32::fSetRs485(bool on)
{
    Close();
    rs485_ = on;
}

void TComm32::fSetRs485Delays(unsigned long beforeMs, unsigned long afterMs)
{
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
    lowLatencyNote_ = UnicodeString();
    if (handleAttached_) return;
    if (rs485_) rs485ByDriver_ = Device()->SetRs485(rs485Delays_);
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

bool TComm32::LowerRts(TPort& port)
{
    // A device that has gone transmits nothing more: RTS goes down all the same.
    if (port.Device->WaitTransmitted(*port.WriteStop) == Serial::TWaitResult::Stopped) return false;
    const std::uint32_t delay = rs485Delays_.DelayAfterMs;
    if (delay != 0 && port.WriteStop->Wait(static_cast<int>(delay))) return false;
    port.Device->EscapeCommFunction(Serial::CLRRTS);
    return true;
}

}  // namespace OrvaneComm32
