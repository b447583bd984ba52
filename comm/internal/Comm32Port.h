#pragma once
// Inside TComm32: the state one opening shares between the owner's thread and the read and
// write threads. Not part of the library's interface.
#include <atomic>
#include <optional>

#include "platform/rtl/Event.h"
#include "comm/TOrvaneComm32.h"

namespace OrvaneComm32 {

// No step of Open or Close has failed.
constexpr TErrorCode ecNone = TErrorCode(0);

// Counted references: one for the owner and one for each started thread. Each thread drops
// its reference as the very last thing it does, after clearing its running flag and setting
// its left event, so whoever drops the last one frees the events safely.
struct TComm32::TPort {
    explicit TPort(Serial::TSerialDevice* device) : Device(device) {}

    // The device the threads use (the engine's Handle when the port was opened).
    Serial::TSerialDevice* const Device;
    // Created by Open step 7 (read side) and step 8 (write side); empty when that step failed.
    std::optional<Rtl::TEvent> ReadStop, ReadLeft;
    std::optional<Rtl::TEvent> WriteStop, WriteLeft;

    // The write thread switches RTS around each send (RS-485 without the driver's mode).
    bool RtsToggle = false;

    // A purge of the send side: asked by the owner, carried out by the write thread (which
    // alone takes from the send queue and holds the chunk it took), which then clears the flag
    // and sets WritePurged.
    std::atomic<bool> WritePurgeAsked{false};
    std::optional<Rtl::TEvent> WritePurged;

    // Run flags: written by the owner, read by the threads. Running flags: set by Open before
    // the thread starts (so Close never misses a thread that has not run yet), cleared by the
    // thread as it leaves.
    std::atomic<bool> ReadRun{false}, ReadRunning{false};
    std::atomic<bool> WriteRun{false}, WriteRunning{false};

    // A device of the engine's own that Close had to leave open because a thread might still
    // use it; the owner closes it once both threads have left.
    Serial::TSerialDevice* RetiredDevice = nullptr;

    void AddRef() { refs_.fetch_add(1, std::memory_order_relaxed); }
    void Release()
    {
        if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }

private:
    std::atomic<int> refs_{1};
};

}  // namespace OrvaneComm32
