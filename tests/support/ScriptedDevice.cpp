/*
 * Implements the scripted line behind the TSerialDevice the engine uses. TScriptedLine holds all
 * the state under one mutex, and each TScriptedDevice from Open works on it through a reference,
 * so the line must outlive its devices. The test calls Receive, SetModemStatus and LineError,
 * which post events through PostLocked: they set pending_ and the attention event that wakes the
 * engine's WaitCommEvent and ReadFile. The engine's writes add to output_ and notify changed_,
 * which the test's Transmitted and WaitFor* calls wait on. The constructor claims the path, so
 * opening it by name reaches Open through OpenLine.
 */
#include "tests/support/ScriptedDevice.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace Serial {

// The engine's side of a scripted line. Every operation runs under the line's mutex; waits
// release it and block on the line's attention event and the caller's stop event.
class TScriptedDevice final : public TSerialDevice {
public:
    // The caller holds the line's mutex.
    explicit TScriptedDevice(TScriptedLine& line) : line_(line), rs485Found_(line.rs485_) {}

    ~TScriptedDevice() override
    {
        // Clearing open_ under the line's mutex is what lets the next Open succeed, and only once
        // this device is deleted.
        std::lock_guard lock(line_.mutex_);
        line_.open_ = false;
        // The mode found at opening goes back only if SetRs485 succeeded on this device, so a
        // failed or absent call leaves the driver's mode alone.
        if (rs485Changed_) line_.rs485_ = rs485Found_;
    }

    bool SetCommMask(std::uint32_t mask) override
    {
        std::lock_guard lock(line_.mutex_);
        if (line_.fail_[TScriptedLine::stSetCommMask]) return false;
        line_.mask_ = mask;
        // As Windows' driver does, a new mask forgets what was recorded, so the next wait reports
        // only what happens from here on.
        if (line_.maskedEventsOnly_) line_.pending_ = 0;
        // A blocked WaitCommEvent sees the count differ from the one it took at entry and returns
        // Done, even with no events.
        ++line_.maskChanges_;
        line_.attention_.Set();
        return true;
    }

    bool SetupComm(std::uint32_t inSize, std::uint32_t outSize) override
    {
        std::lock_guard lock(line_.mutex_);
        if (line_.fail_[TScriptedLine::stSetupComm]) return false;
        line_.setupIn_ = inSize;
        line_.setupOut_ = outSize;
        return true;
    }

    bool GetCommState(DCB& dcb) override
    {
        std::lock_guard lock(line_.mutex_);
        if (line_.fail_[TScriptedLine::stGetCommState]) return false;
        dcb = line_.dcb_;
        return true;
    }

    bool SetCommState(const DCB& dcb) override
    {
        std::lock_guard lock(line_.mutex_);
        if (line_.fail_[TScriptedLine::stSetCommState]) return false;
        line_.dcb_ = dcb;
        // RTS_CONTROL_DISABLE and TOGGLE both leave RTS down.
        line_.SetRtsLocked(dcb.fRtsControl == RTS_CONTROL_ENABLE || dcb.fRtsControl == RTS_CONTROL_HANDSHAKE);
        return true;
    }

    TWaitResult WaitCommEvent(std::uint32_t& events, Rtl::TEvent& stop) override
    {
        events = 0;
        std::unique_lock lock(line_.mutex_);
        // Taken before the loop, so only a mask change made during this wait ends it with no
        // events.
        const std::uint32_t changes = line_.maskChanges_;
        for (;;) {
            if (line_.gone_) {
                // Counting the failure and notifying changed_ lets WaitForFailedWaits in the test
                // wake.
                ++line_.failedWaits_;
                line_.changed_.notify_all();
                return TWaitResult::Failed;
            }
            events = line_.pending_ & line_.mask_;
            // Pending events outside the mask are dropped: with EV_RXCHAR|EV_CTS pending and mask
            // EV_RXCHAR, the wait returns EV_RXCHAR and EV_CTS is lost.
            line_.pending_ = 0;
            if (events != 0 || line_.maskChanges_ != changes) return TWaitResult::Done;
            if (!Block(lock, line_.attention_, stop)) return TWaitResult::Stopped;
        }
    }

    bool ClearCommError(std::uint32_t& errors, COMSTAT* stat) override
    {
        std::lock_guard lock(line_.mutex_);
        if (line_.gone_) return false;
        errors = line_.errors_;
        line_.errors_ = 0;
        if (stat != nullptr) stat->cbInQue = static_cast<std::uint32_t>(line_.input_.size());
        return true;
    }

    TWaitResult ReadFile(void* dst, std::uint32_t n, std::uint32_t& done, Rtl::TEvent& stop) override
    {
        done = 0;
        std::unique_lock lock(line_.mutex_);
        // A PURGE_RXABORT made after this point raises readAborts_ and fails this read while input
        // is empty; aborts made before it do not.
        const std::uint32_t aborts = line_.readAborts_;
        while (line_.input_.empty()) {
            if (line_.gone_ || line_.readAborts_ != aborts) return TWaitResult::Failed;
            if (!Block(lock, line_.attention_, stop)) return TWaitResult::Stopped;
        }
        // A read takes no more than n: with 10 bytes queued and n = 4, done is 4 and 6 bytes stay
        // for the next read.
        done = static_cast<std::uint32_t>(std::min<std::size_t>(n, line_.input_.size()));
        std::memcpy(dst, line_.input_.data(), done);
        line_.input_.erase(0, done);
        line_.reads_.push_back(done);
        line_.changed_.notify_all();
        return TWaitResult::Done;
    }

    TWaitResult WriteFile(const void* src, std::uint32_t n, std::uint32_t& done, Rtl::TEvent& stop) override
    {
        done = 0;
        std::unique_lock lock(line_.mutex_);
        // The stall waits on changed_ alone, so the stop event cannot end it; only
        // StallWrites(false) does.
        if (line_.stallWrites_) {
            ++line_.stalledWrites_;
            line_.changed_.notify_all();
            line_.changed_.wait(lock, [&] { return !line_.stallWrites_; });
            --line_.stalledWrites_;
        }
        const std::uint32_t aborts = line_.writeAborts_;
        for (;;) {
            if (line_.gone_ || line_.writeAborts_ != aborts) return TWaitResult::Failed;
            // With the transmitter held, a limit of 8 and 5 bytes held, a write of 10 takes 3 and
            // waits; after Drain sets held_ to 0, the next pass takes the remaining 7.
            const std::uint32_t taken = std::min(n - done, Room());
            if (taken > 0) {
                line_.output_.append(static_cast<const char*>(src) + done, taken);
                line_.rtsAtWrites_.push_back(line_.rts_);
                line_.RecordLocked(TScriptedLine::TLineEvent::Written, taken);
                done += taken;
                // Held bytes wait for Drain or a purge before EV_TXEMPTY is posted; otherwise the
                // transmitter counts as empty at once.
                if (line_.holdTransmitter_) line_.held_ += taken;
                else line_.PostLocked(EV_TXEMPTY);
                line_.changed_.notify_all();
            }
            if (done == n) return TWaitResult::Done;
            ++line_.writesWaitingForRoom_;
            line_.changed_.notify_all();
            // Only Drain, a purge or an unplug sets drained_, each under the mutex, so no wake-up
            // between the check above and the wait can be missed.
            const bool woken = Block(lock, line_.drained_, stop);
            --line_.writesWaitingForRoom_;
            if (!woken) return TWaitResult::Stopped;
        }
    }

    bool PurgeComm(std::uint32_t flags) override
    {
        std::lock_guard lock(line_.mutex_);
        line_.purges_.push_back(flags);
        if (flags & PURGE_RXCLEAR) line_.input_.clear();
        if (flags & PURGE_TXCLEAR) {
            // Clearing the output empties the transmitter, so writers waiting for room and
            // WaitTransmitted both wake and go on.
            line_.held_ = 0;
            line_.drained_.Set();
        }
        if (flags & PURGE_RXABORT) {
            ++line_.readAborts_;
            line_.attention_.Set();
        }
        if (flags & PURGE_TXABORT) {
            // Writes in progress see the count change and fail, keeping the bytes they already
            // took.
            ++line_.writeAborts_;
            line_.drained_.Set();
        }
        return true;
    }

    bool EscapeCommFunction(std::uint32_t func) override
    {
        std::lock_guard lock(line_.mutex_);
        if (line_.fail_[TScriptedLine::stEscape]) return false;
        line_.escapes_.push_back(func);
        if (func == SETRTS || func == CLRRTS) line_.SetRtsLocked(func == SETRTS);
        return true;
    }

    TWaitResult WaitTransmitted(Rtl::TEvent& stop) override
    {
        std::unique_lock lock(line_.mutex_);
        for (;;) {
            if (line_.gone_) return TWaitResult::Failed;
            // When the transmitter is not held, held_ stays 0 and this returns at once.
            if (line_.held_ == 0) return TWaitResult::Done;
            if (!Block(lock, line_.drained_, stop)) return TWaitResult::Stopped;
        }
    }

    bool TellsTransmitterEmpty() const override
    {
        std::lock_guard lock(line_.mutex_);
        return line_.tellsTransmitterEmpty_;
    }

    bool SetRs485(const TRs485Settings& asked, TRs485Settings& taken) override
    {
        std::lock_guard lock(line_.mutex_);
        if (line_.fail_[TScriptedLine::stRs485]) return false;
        // Each delay is cut to the driver's longest: asking 5 ms after sending with a longest of 0
        // gives 0. Both limits default to UINT32_MAX, which keeps what was asked.
        taken.DelayBeforeMs = std::min(asked.DelayBeforeMs, line_.rs485Longest_.DelayBeforeMs);
        taken.DelayAfterMs = std::min(asked.DelayAfterMs, line_.rs485Longest_.DelayAfterMs);
        // Stored on the line, the mode outlives this device; rs485Changed_ has the destructor put
        // back the mode found at opening.
        line_.rs485_ = taken;
        rs485Changed_ = true;
        return true;
    }

    bool SetLowLatency() override
    {
        std::lock_guard lock(line_.mutex_);
        if (line_.fail_[TScriptedLine::stLowLatency]) return false;
        line_.lowLatency_ = true;
        return true;
    }

    bool Gone() const override
    {
        std::lock_guard lock(line_.mutex_);
        return line_.gone_;
    }

    bool GetCommModemStatus(std::uint32_t& status) override
    {
        std::lock_guard lock(line_.mutex_);
        if (line_.gone_ || line_.fail_[TScriptedLine::stModemStatus]) return false;
        status = line_.modemStatus_;
        return true;
    }

private:
    // What the driver takes now: no limit unless the transmitter is held under one.
    std::uint32_t Room() const
    {
        // Not held, or held with no limit: the driver takes everything.
        if (!line_.holdTransmitter_ || line_.heldLimit_ == 0) return UINT32_MAX;
        // Lowering the limit below what is already held gives no room, not a wrapped count.
        return static_cast<std::uint32_t>(line_.heldLimit_ > line_.held_ ? line_.heldLimit_ - line_.held_ : 0);
    }

    // Waits, without the lock, for wake or stop; false when stopped. The read thread's waits
    // wake on the line's attention, the write thread's on its transmitter.
    static bool Block(std::unique_lock<std::mutex>& lock, Rtl::TEvent& wake, Rtl::TEvent& stop)
    {
        // Resetting before unlocking means that any Set made afterwards, under the mutex, is still
        // seen by the wait.
        wake.Reset();
        lock.unlock();
        const int woken = Rtl::WaitForAny({&stop, &wake});
        lock.lock();
        // The stop event is at index 0 and the wake event at index 1, so only a wake-up counts as
        // woken.
        return woken == 1;
    }

    TScriptedLine& line_;
    const std::optional<TRs485Settings> rs485Found_;
    bool rs485Changed_ = false;
};

namespace {

TSerialDevice* OpenLine(void* line)
{
    // ClaimPath hands back the line's own pointer as the context.
    return static_cast<TScriptedLine*>(line)->Open();
}

}  // namespace

TScriptedLine::TScriptedLine(std::string path) : path_(std::move(path))
{
    // These defaults match rts_ starting up, since RTS_CONTROL_ENABLE keeps RTS raised.
    dcb_.BaudRate = 9600;
    dcb_.ByteSize = 8;
    dcb_.fBinary = 1;
    dcb_.fDtrControl = DTR_CONTROL_ENABLE;
    dcb_.fRtsControl = RTS_CONTROL_ENABLE;
    dcb_.fAbortOnError = 1;
    ClaimPath(path_, OpenLine, this);
}

TScriptedLine::~TScriptedLine()
{
    ReleasePath(path_);
}

TSerialDevice* TScriptedLine::Open()
{
    std::lock_guard lock(mutex_);
    // A gone line refuses every opening until Replug, and an open one refuses any second opener.
    if (open_ || gone_) return nullptr;
    open_ = true;
    // Lines that changed while nobody had the port open are not reported to the next opener;
    // it reads the modem status when it opens.
    pending_ &= ~EV_MODEM;
    // Low latency shows what this opening asked for.
    lowLatency_ = false;
    return new TScriptedDevice(*this);
}

bool TScriptedLine::IsOpen() const
{
    std::lock_guard lock(mutex_);
    return open_;
}

void TScriptedLine::PostLocked(std::uint32_t events)
{
    // Without maskedEventsOnly_, every event is kept for the next wait whatever the mask is now.
    pending_ |= maskedEventsOnly_ ? events & mask_ : events;
    attention_.Set();
}

void TScriptedLine::Receive(const std::string& bytes)
{
    std::lock_guard lock(mutex_);
    input_ += bytes;
    std::uint32_t events = EV_RXCHAR;
    // EV_RXFLAG comes only when the event character from the last applied control block is among
    // these bytes.
    if (bytes.find(dcb_.EvtChar) != std::string::npos) events |= EV_RXFLAG;
    PostLocked(events);
}

std::string TScriptedLine::Transmitted(std::size_t n, int timeoutMs) const
{
    std::unique_lock lock(mutex_);
    // After the timeout this returns whatever was sent, even fewer than n bytes; n = 0 returns at
    // once.
    changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return output_.size() >= n; });
    return output_;
}

void TScriptedLine::SetModemStatus(std::uint32_t status)
{
    std::lock_guard lock(mutex_);
    // XOR picks out the lines that changed: going from CTS to CTS|DSR raises EV_DSR only.
    const std::uint32_t changed = modemStatus_ ^ status;
    modemStatus_ = status;
    std::uint32_t events = 0;
    if (changed & MS_CTS_ON) events |= EV_CTS;
    if (changed & MS_DSR_ON) events |= EV_DSR;
    if (changed & MS_RING_ON) events |= EV_RING;
    if (changed & MS_RLSD_ON) events |= EV_RLSD;
    if (events != 0) PostLocked(events);
}

void TScriptedLine::LineError(std::uint32_t errors)
{
    std::lock_guard lock(mutex_);
    // Errors gather until ClearCommError reads them and clears errors_ to 0.
    errors_ |= errors;
    PostLocked(EV_ERR);
}

void TScriptedLine::RecordMaskedEventsOnly(bool on)
{
    std::lock_guard lock(mutex_);
    maskedEventsOnly_ = on;
}

void TScriptedLine::HoldTransmitter(bool hold)
{
    std::lock_guard lock(mutex_);
    holdTransmitter_ = hold;
}

void TScriptedLine::Drain()
{
    std::lock_guard lock(mutex_);
    RecordLocked(TLineEvent::Drained);
    held_ = 0;
    drained_.Set();
    // EV_TXEMPTY is posted even when nothing was held.
    PostLocked(EV_TXEMPTY);
}

void TScriptedLine::LimitHeldOutput(std::size_t bytes)
{
    std::lock_guard lock(mutex_);
    heldLimit_ = bytes;
}

bool TScriptedLine::WaitForFullDriver(int timeoutMs) const
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return writesWaitingForRoom_ > 0; });
}

void TScriptedLine::Unplug()
{
    std::lock_guard lock(mutex_);
    gone_ = true;
    // Both events are set so that reads, event waits, blocked writes and transmit waits all wake,
    // see gone_ and fail.
    attention_.Set();
    drained_.Set();
}

void TScriptedLine::Replug()
{
    std::lock_guard lock(mutex_);
    // open_ is left as it is, so a device that went stays open until it is deleted.
    gone_ = false;
}

void TScriptedLine::StallWrites(bool stall)
{
    std::lock_guard lock(mutex_);
    stallWrites_ = stall;
    // Stalled writes recheck stallWrites_ on this notification.
    changed_.notify_all();
}

bool TScriptedLine::WaitForReads(std::size_t n, int timeoutMs) const
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return reads_.size() >= n; });
}

bool TScriptedLine::WaitForStalledWrite(int timeoutMs) const
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return stalledWrites_ > 0; });
}

bool TScriptedLine::WaitForFailedWaits(std::uint32_t count, int timeoutMs) const
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return failedWaits_ >= count; });
}

std::uint32_t TScriptedLine::FailedWaits() const
{
    std::lock_guard lock(mutex_);
    return failedWaits_;
}

void TScriptedLine::Fail(TStep step, bool fail)
{
    std::lock_guard lock(mutex_);
    fail_[step] = fail;
}

DCB TScriptedLine::State() const
{
    std::lock_guard lock(mutex_);
    return dcb_;
}

std::uint32_t TScriptedLine::Mask() const
{
    std::lock_guard lock(mutex_);
    return mask_;
}

std::uint32_t TScriptedLine::LineErrors() const
{
    std::lock_guard lock(mutex_);
    return errors_;
}

std::vector<std::uint32_t> TScriptedLine::Reads() const
{
    std::lock_guard lock(mutex_);
    return reads_;
}

std::vector<std::uint32_t> TScriptedLine::Escapes() const
{
    std::lock_guard lock(mutex_);
    return escapes_;
}

std::vector<std::uint32_t> TScriptedLine::Purges() const
{
    std::lock_guard lock(mutex_);
    return purges_;
}

std::uint32_t TScriptedLine::SetupInSize() const
{
    std::lock_guard lock(mutex_);
    return setupIn_;
}

void TScriptedLine::SetRtsLocked(bool on)
{
    // Only a real change goes on the timeline; changed_ is notified every time so that WaitForRts
    // rechecks.
    if (on != rts_) RecordLocked(on ? TLineEvent::RtsUp : TLineEvent::RtsDown);
    rts_ = on;
    changed_.notify_all();
}

void TScriptedLine::RecordLocked(TLineEvent::TKind kind, std::size_t bytes)
{
    timeline_.push_back({kind, std::chrono::steady_clock::now(), bytes});
}

std::vector<TScriptedLine::TLineEvent> TScriptedLine::Timeline() const
{
    std::lock_guard lock(mutex_);
    return timeline_;
}

void TScriptedLine::TellTransmitterEmpty(bool tells)
{
    std::lock_guard lock(mutex_);
    tellsTransmitterEmpty_ = tells;
}

void TScriptedLine::Rs485LongestDelays(const TRs485Settings& longest)
{
    std::lock_guard lock(mutex_);
    rs485Longest_ = longest;
}

bool TScriptedLine::Rts() const
{
    std::lock_guard lock(mutex_);
    return rts_;
}

bool TScriptedLine::WaitForRts(bool on, int timeoutMs) const
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return rts_ == on; });
}

std::vector<bool> TScriptedLine::RtsAtWrites() const
{
    std::lock_guard lock(mutex_);
    return rtsAtWrites_;
}

std::optional<TRs485Settings> TScriptedLine::Rs485() const
{
    std::lock_guard lock(mutex_);
    return rs485_;
}

bool TScriptedLine::LowLatency() const
{
    std::lock_guard lock(mutex_);
    return lowLatency_;
}

std::uint32_t TScriptedLine::SetupOutSize() const
{
    std::lock_guard lock(mutex_);
    return setupOut_;
}

}  // namespace Serial
