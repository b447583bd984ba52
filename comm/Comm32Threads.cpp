// TComm32: the read thread (events, received bytes, modem lines, notifications) and the write
// thread (the send queue to the device, one chunk at a time).
#include <algorithm>

#include "platform/rtl/Thread.h"
#include "comm/internal/Comm32Port.h"
#include "comm/internal/WireTime.h"

namespace OrvaneComm32 {

namespace {

constexpr std::uint32_t kEventMask = Serial::EV_RXCHAR | Serial::EV_RXFLAG | Serial::EV_TXEMPTY | Serial::EV_CTS |
                                     Serial::EV_DSR | Serial::EV_RLSD | Serial::EV_ERR | Serial::EV_RING |
                                     Serial::EV_RX80FULL;                                            // 0x05BF
constexpr std::uint32_t kDataOnlyMask = Serial::EV_RXCHAR | Serial::EV_TXEMPTY | Serial::EV_ERR;  // 0x0085
constexpr std::uint32_t kReadBlock = 2048;
constexpr long kChunk = 512;

// Leaves the thread's side of the port: the running flag, then the left event Close waits
// for, then the thread's reference. Nothing of the port or the engine is touched afterwards.
void Leave(std::atomic<bool>& running, Rtl::TEvent& left, auto& port)
{
    running.store(false, std::memory_order_release);
    left.Set();
    port.Release();
}

// Whether the driver holds received bytes.
bool InputWaiting(Serial::TSerialDevice& device)
{
    std::uint32_t errors;
    Serial::COMSTAT stat;
    return device.ClearCommError(errors, &stat) && stat.cbInQue > 0;
}

}  // namespace

void TComm32::_ReadThread(void* self)
{
    auto* comm = static_cast<TComm32*>(self);
    TPort& port = *comm->port_;
    Rtl::RaiseCurrentThreadPriority();
    comm->ReadLoop(port);
    Leave(port.ReadRunning, *port.ReadLeft, port);
}

void TComm32::_WriteThread(void* self)
{
    auto* comm = static_cast<TComm32*>(self);
    TPort& port = *comm->port_;
    comm->WriteLoop(port);
    Leave(port.WriteRunning, *port.WriteLeft, port);
}

void TComm32::ReadLoop(TPort& port)
{
    Serial::TSerialDevice& device = *port.Device;
    Rtl::TEvent& stop = *port.ReadStop;
    const std::uint32_t mask = dataOnly_ ? kDataOnlyMask : kEventMask;
    if (!device.SetCommMask(mask)) return;
    // Settings that cannot change while the threads run (their setters close the port first).
    const bool ctsFlow = dcb_.fOutxCtsFlow && !handleAttached_;
    char buffer[kReadBlock];
    // The driver holds bytes not asked for yet: bytes for which the receive queue had no room,
    // or bytes that came before the mask was set (while Open set the port up), of which a wait
    // tells nothing, since it reports only what happens after the mask is set.
    bool bytesLeft = InputWaiting(device);
    // While the receive queue is full, received bytes are not asked for.
    bool inputHeld = false;
    // EV_DEVICEGONE was notified.
    bool goneTold = false;

    while (port.ReadRun.load(std::memory_order_relaxed)) {
        std::uint32_t events = 0;
        Serial::TWaitResult waited = Serial::TWaitResult::Done;
        if (!bytesLeft) {
            waited = device.WaitCommEvent(events, stop);
        } else {
            // Reset before the run flag is looked at, so that a Close from here on ends the wait.
            roomWake_.Reset();
            if (!port.ReadRun.load(std::memory_order_relaxed)) return;
            if (!inQueue_->WatchForRoom(roomWake_)) {
                // Room again: the bytes left are taken before anything else.
                if (inputHeld) inputHeld = !device.SetCommMask(mask);
                events = Serial::EV_RXCHAR;
            } else {
                // Full: the bytes stay in the driver, whose buffer and flow control hold the
                // sender back, while the other events go on being served.
                if (!inputHeld) inputHeld = device.SetCommMask(mask & ~Serial::EV_RXCHAR);
                waited = device.WaitCommEvent(events, roomWake_);
                if (waited == Serial::TWaitResult::Stopped) continue;  // room, or Close
            }
        }
        if (waited == Serial::TWaitResult::Stopped) return;
        if (waited == Serial::TWaitResult::Failed) {
            // The wait is retried every 1 ms until Close; a device that has gone is told once.
            events = 0;
            if (!goneTold && NotifyGone() && device.Gone()) {
                goneTold = true;
                events = EV_DEVICEGONE;
            }
        }
        if (!port.ReadRun.load(std::memory_order_relaxed)) return;

        if (events & Serial::EV_RXCHAR) {
            std::uint32_t errors;
            Serial::COMSTAT stat;
            std::uint32_t remaining = device.ClearCommError(errors, &stat) ? stat.cbInQue : 0;
            bytesLeft = false;
            while (remaining > 0) {
                // No more than the receive queue has room for.
                const std::uint32_t room = static_cast<std::uint32_t>(inQueue_->Remain());
                if (room == 0) {
                    bytesLeft = true;
                    break;
                }
                std::uint32_t got = 0;
                const auto read = device.ReadFile(buffer, std::min({remaining, kReadBlock, room}), got, stop);
                if (read == Serial::TWaitResult::Stopped) return;
                if (read == Serial::TWaitResult::Failed) break;
                // Only a queue made smaller meanwhile takes fewer.
                const long taken = inQueue_->In(buffer, static_cast<long>(got));
                droppedBytes_.fetch_add(got - static_cast<std::uint32_t>(taken), std::memory_order_relaxed);
                remaining -= got < remaining ? got : remaining;
            }
        }
        if (events & Serial::EV_MODEM) {
            std::uint32_t status;
            if (device.GetCommModemStatus(status)) modemStatus_.store(status, std::memory_order_relaxed);
            if ((events & Serial::EV_CTS) && ctsFlow && (ModemStatus() & MS_CTS_ON)) events |= Serial::EV_TXEMPTY;
        }
        const bool clearToSend = !ctsFlow || (ModemStatus() & MS_CTS_ON);
        if ((events & Serial::EV_TXEMPTY) && clearToSend) {
            if (outQueue_->Count() > 0) events &= ~Serial::EV_TXEMPTY;
            writeWake_.Set();
        }
        if (events & Serial::EV_ERR) {
            std::uint32_t errors;
            device.ClearCommError(errors, nullptr);
        }
        if (events != 0) CommNotify(static_cast<int>(events));
        else stop.Wait(1);
    }
}

void TComm32::WriteLoop(TPort& port)
{
    Serial::TSerialDevice& device = *port.Device;
    Rtl::TEvent& stop = *port.WriteStop;
    char chunk[kChunk];
    long length = 0;
    long confirmed = 0;
    // RTS raised by this thread and not yet lowered (the RTS toggle without the driver's mode),
    // and when the bytes written have left a transmitter the device cannot see.
    bool rtsUp = false;
    TWireTime wire(TWireTime::Character(dcb_));

    while (port.WriteRun.load(std::memory_order_relaxed)) {
        if (Rtl::WaitForAny({&stop, &writeWake_}) != 1 || !port.WriteRun.load(std::memory_order_relaxed)) return;
        writeWake_.Reset();
        if (port.WritePurgeAsked.load(std::memory_order_acquire)) {
            // Nothing taken before the purge reaches the line after it: the chunk goes too.
            length = confirmed = 0;
            outQueue_->Discard();
            port.WritePurgeAsked.store(false, std::memory_order_release);
            port.WritePurged->Set();
            // The purged bytes will not take their time on the wire.
            wire = TWireTime(TWireTime::Character(dcb_));
            if (rtsUp) {
                if (!LowerRts(port, TWireTime::Clock::now())) return;
                rtsUp = false;
            }
        } else if (confirmed < length) {
            std::uint32_t done = 0;
            const auto wrote = device.WriteFile(chunk + confirmed, static_cast<std::uint32_t>(length - confirmed), done, stop);
            if (wrote == Serial::TWaitResult::Stopped || !port.WriteRun.load(std::memory_order_relaxed)) return;
            if (wrote == Serial::TWaitResult::Done) {
                confirmed += static_cast<long>(done);
                wire.Written(done, TWireTime::Clock::now());
            }
            if (confirmed < length) writeWake_.Set();  // retry the rest
            else if (rtsUp && outQueue_->Count() == 0) {
                // All sent: the line is handed back once the transmitter has drained.
                if (!LowerRts(port, wire.LineFree())) return;
                rtsUp = false;
            }
            stop.Wait(1);
        } else if (outQueue_->Count() > 0) {
            if (port.RtsToggle && !rtsUp) {
                if (!RaiseRts(port)) return;
                rtsUp = true;
            }
            length = outQueue_->Out(chunk, kChunk);
            confirmed = 0;
            writeWake_.Set();
        }
    }
}

}  // namespace OrvaneComm32
