// TComm32: opening and closing the port, and starting and stopping its two threads.
#include <chrono>
#include <utility>

#include "platform/rtl/Thread.h"
#include "platform/serial/DevicePaths.h"
#include "comm/internal/Comm32Port.h"

namespace OrvaneComm32 {

namespace {

// The stack requested for each thread (raised to what the system needs).
constexpr std::size_t kThreadStack = 4096;
// How long Close waits for the threads to leave: 100 times 5 ms.
constexpr int kCloseWaitMs = 500;

}  // namespace

void TComm32::Open()
{
    if (active_) return;
    // Threads of an earlier opening that outlived Close's wait: wait for them once more
    // (raising 13 or 14 when they still run), so two read threads never share the queues.
    if (port_ != nullptr) Close();

    TErrorCode code = ecNone;
    if (!inQueue_->fIsValid()) code = ecReadBufferInit;
    else if (!outQueue_->fIsValid()) code = ecWriteBufferInit;
    const std::string devicePath = Serial::DevicePathFor(portName_);
    if (code == ecNone && !handleAttached_) {
        handle_ = Serial::OpenDevice(devicePath);
        if (handle_ == nullptr) code = ecOpenPort;
    }
    if (code == ecNone && (Device() == nullptr || !Device()->SetCommMask(Serial::EV_RXFLAG))) code = ecSetCommMask;
    if (code == ecNone && !handleAttached_ &&
        !Device()->SetupComm(static_cast<std::uint32_t>(hwInSize_), static_cast<std::uint32_t>(hwOutSize_)))
        code = ecSetupComm;
    if (code == ecNone) code = ApplySettings();
    if (code == ecNone) ApplyLineModes(devicePath);
    if (code == ecNone) code = CreatePort();
    if (code == ecNone) code = StartThreads();
    if (code != ecNone) {
        const UnicodeString detail = Rtl::FromUtf8(Serial::TakeFailureText());
        Close();
        throw EComm32Error(code, portName_, detail);
    }

    active_ = true;
    openedPath_ = handleAttached_ ? std::string() : devicePath;
    DisableWrite = false;
    std::uint32_t status;
    if (Device()->GetCommModemStatus(status)) modemStatus_.store(status, std::memory_order_relaxed);
    RecomputeLineFlags();
    CommNotify(EV_MODEM_LINES);
    CommAfterOpen();
}

TErrorCode TComm32::ApplySettings()
{
    if (handleAttached_) {
        // An attached device keeps its own line settings; only abort-on-error is switched off.
        Serial::DCB dcb;
        if (!Device()->GetCommState(dcb)) return ecGetCommState;
        dcb.fAbortOnError = 0;
        return Device()->SetCommState(dcb) ? ecNone : ecSetCommState;
    }
    if (dcb_.fDtrControl != Serial::DTR_CONTROL_HANDSHAKE)
        dcb_.fDtrControl = dtrFlag_ ? Serial::DTR_CONTROL_ENABLE : Serial::DTR_CONTROL_DISABLE;
    // RTS toggle comes only from the RS-485 setting.
    if (rs485_) dcb_.fRtsControl = Serial::RTS_CONTROL_TOGGLE;
    else if (dcb_.fRtsControl != Serial::RTS_CONTROL_HANDSHAKE)
        dcb_.fRtsControl = rtsFlag_ ? Serial::RTS_CONTROL_ENABLE : Serial::RTS_CONTROL_DISABLE;
    const Serial::DCB copy = dcb_;
    return Device()->SetCommState(copy) ? ecNone : ecSetCommState;
}

TErrorCode TComm32::CreatePort()
{
    try {
        port_ = new TPort(Device());
        port_->ReadStop.emplace(true, false);
        port_->ReadLeft.emplace(true, false);
    } catch (const std::exception&) {
        return ecCreateReadEvent;
    }
    try {
        port_->WriteStop.emplace(true, false);
        port_->WriteLeft.emplace(true, false);
        port_->WritePurged.emplace(false, false);
    } catch (const std::exception&) {
        return ecCreateWriteEvent;
    }
    port_->RtsToggle = rs485_ && !rs485ByDriver_ && !handleAttached_;
    writeWake_.Reset();
    return ecNone;
}

TErrorCode TComm32::StartThreads()
{
    struct Side {
        std::atomic<bool>& run;
        std::atomic<bool>& running;
        void (*fn)(void*);
        TErrorCode code;
    } sides[] = {
        {port_->ReadRun, port_->ReadRunning, _ReadThread, ecCreateReadThread},
        {port_->WriteRun, port_->WriteRunning, _WriteThread, ecCreateWriteThread},
    };
    for (Side& side : sides) {
        side.run.store(true, std::memory_order_relaxed);
        side.running.store(true, std::memory_order_relaxed);
        port_->AddRef();  // the thread's reference, dropped as it leaves
        if (!Rtl::StartThread(side.fn, this, kThreadStack)) {
            side.run.store(false, std::memory_order_relaxed);
            side.running.store(false, std::memory_order_relaxed);
            port_->Release();
            return side.code;
        }
    }
    return ecNone;
}

void TComm32::Close()
{
    if (active_) CommBeforeClose();
    if (port_ != nullptr) {
        port_->ReadRun.store(false, std::memory_order_relaxed);
        port_->WriteRun.store(false, std::memory_order_relaxed);
    }
    if (Device() != nullptr) Device()->SetCommMask(Serial::EV_RXFLAG);
    const TErrorCode code = port_ != nullptr ? StopThreads(kCloseWaitMs) : ecNone;

    if (code == ecNone) {
        ReleasePort();
        if (handle_ != nullptr && !handleAttached_) delete Device();
    } else if (handle_ != nullptr && !handleAttached_) {
        // A thread still runs and may still use the device: the port closes it after the
        // thread has left.
        port_->RetiredDevice = Device();
    }
    if (!handleAttached_) handle_ = nullptr;
    rs485ByDriver_ = false;
    rs485InForce_ = {};
    RecomputeLineFlags();
    if (active_) {
        active_ = false;
        modemStatus_.store(0, std::memory_order_relaxed);
        CommNotify(EV_MODEM_LINES);
    }
    if (code != ecNone) throw EComm32Error(code, portName_);
}

TErrorCode TComm32::StopThreads(int timeoutMs)
{
    if (port_->ReadStop) port_->ReadStop->Set();
    if (port_->WriteStop) port_->WriteStop->Set();
    roomWake_.Set();  // ends a wait for room in the receive queue
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const std::pair<std::optional<Rtl::TEvent>*, std::atomic<bool>*> threads[] = {
        {&port_->ReadLeft, &port_->ReadRunning},
        {&port_->WriteLeft, &port_->WriteRunning},
    };
    for (const auto& [left, running] : threads) {
        if (!running->load(std::memory_order_acquire)) continue;
        int wait = Rtl::kInfinite;
        if (timeoutMs != Rtl::kInfinite) {
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            wait = ms > 0 ? static_cast<int>(ms) : 0;
        }
        (*left)->Wait(wait);
    }
    if (port_->WriteRunning.load(std::memory_order_acquire)) return ecCloseWriteThread;
    if (port_->ReadRunning.load(std::memory_order_acquire)) return ecCloseReadThread;
    return ecNone;
}

// Only once both threads have left.
void TComm32::ReleasePort()
{
    if (port_ == nullptr) return;
    delete port_->RetiredDevice;
    port_->Release();
    port_ = nullptr;
}

}  // namespace OrvaneComm32
