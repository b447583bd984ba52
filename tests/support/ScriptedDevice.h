#pragma once
// An in-memory serial line for tests: the test plays the far end and the hardware (modem
// lines, line errors, a transmitter that drains when told, failing steps), the engine sees a
// TSerialDevice. The line outlives the devices opened on it; it claims a path so that the
// engine opens it by name as it opens a terminal.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/serial/SerialDevice.h"

namespace Serial {

class TScriptedLine {
public:
    // Claims path for OpenDevice while the line lives.
    explicit TScriptedLine(std::string path);
    ~TScriptedLine();
    TScriptedLine(const TScriptedLine&) = delete;
    TScriptedLine& operator=(const TScriptedLine&) = delete;

    // A device on this line, as OpenDevice gives it (nullptr while one is open: no sharing).
    TSerialDevice* Open();
    bool IsOpen() const;

    // ---- the far end
    // Puts bytes into the driver's input buffer, all at one receive event.
    void Receive(const std::string& bytes);
    // Waits until at least n bytes were transmitted; returns all transmitted so far.
    std::string Transmitted(std::size_t n = 0, int timeoutMs = 5000) const;
    // Waits until the engine has completed n reads; false after timeoutMs.
    bool WaitForReads(std::size_t n, int timeoutMs = 5000) const;
    // Sets the modem inputs (MS_* bits); each line that changes raises its event.
    void SetModemStatus(std::uint32_t status);
    // A line error (CE_* bits) that raises EV_ERR.
    void LineError(std::uint32_t errors);
    // While held, written bytes wait in the transmitter and EV_TXEMPTY comes only with Drain().
    void HoldTransmitter(bool hold);
    void Drain();
    // While the transmitter is held, the driver takes no more than `bytes` (0: no limit): a
    // write takes what fits and waits for room (Drain(), a purge of the output), for an abort
    // (PURGE_TXABORT, which fails it with what it took) or for its stop event.
    void LimitHeldOutput(std::size_t bytes);
    // Waits until a write waits for room; false after timeoutMs.
    bool WaitForFullDriver(int timeoutMs = 5000) const;
    // Whether the device tells when its transmitter is empty (TellsTransmitterEmpty; so by
    // default). A line that does not is a USB adapter's: it has taken the bytes once the
    // driver has them, and the wait for the transmitter ends then.
    void TellTransmitterEmpty(bool tells);
    // The device goes away: every wait and transfer fails from now on.
    void Unplug();
    // The device is back, as an adapter plugged in again: the next Open gets a new device. Only
    // while no device is open (the one that went stays gone).
    void Replug();
    // The waits for events that failed because the device had gone, so far.
    std::uint32_t FailedWaits() const;
    // Waits until at least count waits for events have failed; false after timeoutMs.
    bool WaitForFailedWaits(std::uint32_t count, int timeoutMs = 5000) const;
    // Events as Windows' serial driver keeps them: an event is recorded only while the mask
    // asks for it, and setting the mask forgets what was recorded (a wait reports what happened
    // since the mask was last set). Off unless set: then every event is kept for the next wait.
    void RecordMaskedEventsOnly(bool on);
    // While stalled, a write blocks in the driver and ignores its stop event, as a driver
    // call that does not come back.
    void StallWrites(bool stall);
    // Waits until a write is blocked by the stall; false after timeoutMs.
    bool WaitForStalledWrite(int timeoutMs = 5000) const;

    // The longest delays the driver's RS-485 mode makes; longer ones it cuts to these (0: it
    // makes none). By default any.
    void Rs485LongestDelays(const TRs485Settings& longest);

    // ---- failing steps (stRs485 and stLowLatency: a driver without that mode)
    enum TStep {
        stSetCommMask, stSetupComm, stGetCommState, stSetCommState, stEscape, stModemStatus, stRs485, stLowLatency,
        stStepCount
    };
    void Fail(TStep step, bool fail = true);

    // ---- what the engine did
    DCB State() const;                       // the last control block applied
    std::uint32_t Mask() const;
    // The line errors (CE_* bits) that no ClearCommError has read yet.
    std::uint32_t LineErrors() const;
    std::vector<std::uint32_t> Reads() const;  // the byte count of each completed read
    std::vector<std::uint32_t> Escapes() const;
    std::vector<std::uint32_t> Purges() const;
    std::uint32_t SetupInSize() const;
    std::uint32_t SetupOutSize() const;
    // The RTS output: up under RTS_CONTROL_ENABLE and HANDSHAKE and after SETRTS, down under
    // DISABLE and TOGGLE and after CLRRTS.
    bool Rts() const;
    // Waits until RTS is `on`; false after timeoutMs.
    bool WaitForRts(bool on, int timeoutMs = 5000) const;
    // The RTS output at each write, in order.
    std::vector<bool> RtsAtWrites() const;
    // What happened on the line, in order, with the time of each: RTS going up or down, a
    // write of Bytes bytes, the transmitter drained by Drain().
    struct TLineEvent {
        enum TKind { RtsUp, RtsDown, Written, Drained } Kind;
        std::chrono::steady_clock::time_point At;
        std::size_t Bytes = 0;
    };
    std::vector<TLineEvent> Timeline() const;
    // The driver's RS-485 mode (none: off). The driver keeps it across openings; a device
    // that changed it puts back, when it is closed, the mode it found.
    std::optional<TRs485Settings> Rs485() const;
    bool LowLatency() const;

private:
    friend class TScriptedDevice;
    // Raises events for the waiting engine; the caller holds mutex_.
    void PostLocked(std::uint32_t events);
    // Sets the RTS output; the caller holds mutex_.
    void SetRtsLocked(bool on);
    // Adds to the timeline; the caller holds mutex_.
    void RecordLocked(TLineEvent::TKind kind, std::size_t bytes = 0);

    const std::string path_;
    mutable std::mutex mutex_;
    // Signalled when the output grows, a read completes, a stall begins or ends, or a wait fails.
    mutable std::condition_variable changed_;
    // Wakes the engine's waits, which also wait for their stop event.
    Rtl::TEvent attention_{true, false};
    // Wakes the write thread's waits: for the transmitter to drain or have room (held_ back to
    // 0, an abort, or the line gone).
    Rtl::TEvent drained_{true, false};

    bool open_ = false;
    bool gone_ = false;
    bool maskedEventsOnly_ = false;
    bool fail_[stStepCount] = {};
    DCB dcb_;
    std::uint32_t mask_ = 0;
    std::uint32_t maskChanges_ = 0;
    std::uint32_t pending_ = 0;
    std::uint32_t errors_ = 0;
    std::uint32_t modemStatus_ = 0;
    std::uint32_t readAborts_ = 0;
    std::uint32_t failedWaits_ = 0;
    std::string input_;
    std::string output_;
    bool holdTransmitter_ = false;
    std::size_t heldLimit_ = 0;
    int writesWaitingForRoom_ = 0;
    std::uint32_t writeAborts_ = 0;
    bool stallWrites_ = false;
    int stalledWrites_ = 0;
    std::size_t held_ = 0;
    bool tellsTransmitterEmpty_ = true;
    std::vector<TLineEvent> timeline_;
    bool rts_ = true;
    std::vector<bool> rtsAtWrites_;
    std::optional<TRs485Settings> rs485_;
    TRs485Settings rs485Longest_{UINT32_MAX, UINT32_MAX};
    bool lowLatency_ = false;
    std::uint32_t setupIn_ = 0, setupOut_ = 0;
    std::vector<std::uint32_t> reads_, escapes_, purges_;
};

}  // namespace Serial
