// The serial device on a POSIX terminal (a serial port, a USB adapter, a pseudo-terminal).
#include "platform/serial/SystemDevice.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/serial/InterruptibleThread.h"
#include "platform/serial/TtySettings.h"

namespace Serial {

namespace {

constexpr std::uint32_t kErrorBits = CE_RXOVER | CE_OVERRUN | CE_RXPARITY | CE_FRAME | CE_BREAK;

// The line errors counted between two readings of the driver's interrupt counters.
std::uint32_t ErrorsBetween(const serial_icounter_struct& before, const serial_icounter_struct& after)
{
    std::uint32_t errors = 0;
    if (after.frame != before.frame) errors |= CE_FRAME;
    if (after.overrun != before.overrun) errors |= CE_OVERRUN;
    if (after.parity != before.parity) errors |= CE_RXPARITY;
    if (after.brk != before.brk) errors |= CE_BREAK;
    if (after.buf_overrun != before.buf_overrun) errors |= CE_RXOVER;
    return errors;
}

// The modem-line events between two readings: from the change counters, which count every
// edge, or else from the line levels.
std::uint32_t ModemEventsBetween(const serial_icounter_struct& before, const serial_icounter_struct& after)
{
    std::uint32_t events = 0;
    if (after.cts != before.cts) events |= EV_CTS;
    if (after.dsr != before.dsr) events |= EV_DSR;
    if (after.dcd != before.dcd) events |= EV_RLSD;
    if (after.rng != before.rng) events |= EV_RING;
    return events;
}

std::uint32_t ModemEventsBetween(int before, int after)
{
    const int changed = before ^ after;
    std::uint32_t events = 0;
    if (changed & TIOCM_CTS) events |= EV_CTS;
    if (changed & TIOCM_DSR) events |= EV_DSR;
    if (changed & TIOCM_CD) events |= EV_RLSD;
    if (changed & TIOCM_RNG) events |= EV_RING;
    return events;
}

// Exclusive mode belongs to the terminal, not to the descriptor: a pseudo-terminal whose other
// end is still held keeps it past the close, and then only root could open it again. So the
// opening that set it clears it before it closes.
void CloseTerminal(int fd, bool clearExclusive)
{
    if (clearExclusive) ioctl(fd, TIOCNXCL);
    close(fd);
}

enum class Ready { Device, Abort, Stop, Gone, Failed };

// Blocks until fd is ready for `what`, abort or stop is signalled, or the device goes away.
Ready WaitReady(int fd, short what, Rtl::TEvent& abort, Rtl::TEvent& stop)
{
    for (;;) {
        pollfd fds[3] = {{fd, what, 0}, {abort.Fd(), POLLIN, 0}, {stop.Fd(), POLLIN, 0}};
        if (poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            return Ready::Failed;
        }
        if (fds[2].revents) return Ready::Stop;
        if (fds[1].revents) return Ready::Abort;
        if (fds[0].revents & what) return Ready::Device;
        return Ready::Gone;
    }
}

class TTtyDevice final : public TSerialDevice {
public:
    // ownsExclusive: this opening put the terminal in exclusive mode, and takes it off again.
    TTtyDevice(int fd, bool ownsExclusive) : fd_(fd), ownsExclusive_(ownsExclusive)
    {
        haveCounters_ = ioctl(fd_, TIOCGICOUNT, &counters_) == 0;
        int lines;
        hasModemLines_ = ioctl(fd_, TIOCMGET, &lines) == 0;  // not on a pseudo-terminal
        // Neither on a pseudo-terminal nor on most USB adapters.
        unsigned int lsr;
        tellsTransmitterEmpty_ = ioctl(fd_, TIOCSERGETLSR, &lsr) == 0;
        // The driver keeps its RS-485 mode across openings: it is put back as found.
        hasRs485_ = ioctl(fd_, TIOCGRS485, &rs485Found_) == 0;
    }

    ~TTtyDevice() override
    {
        // What the transmitter has not sent yet is dropped: closing must not wait for a line
        // that flow control holds up, and it ends a helper's wait for the output to drain.
        tcflush(fd_, TCOFLUSH);
        drainer_.Stop();
        modemWatcher_.Stop();
        if (rs485Changed_) ioctl(fd_, TIOCSRS485, &rs485Found_);
        CloseTerminal(fd_, ownsExclusive_);
    }

    bool SetCommMask(std::uint32_t mask) override
    {
        mask_.store(mask, std::memory_order_release);
        maskChanges_.fetch_add(1, std::memory_order_acq_rel);
        attention_.Set();
        if ((mask & EV_MODEM) && hasModemLines_) std::call_once(modemWatchStarted_, [this] { modemWatcher_.Start(WatchModemLines, this); });
        return true;
    }

    bool SetupComm(std::uint32_t, std::uint32_t) override
    {
        // A terminal's buffers have the sizes its driver gives them.
        return true;
    }

    bool GetCommState(DCB& dcb) override
    {
        // The block last applied, as the driver keeps it; before that, the terminal's own.
        if (applied_) {
            dcb = dcb_;
            return true;
        }
        if (!ReadTtySettings(fd_, dcb)) return false;
        int lines;
        if (ioctl(fd_, TIOCMGET, &lines) == 0) {
            dcb.fDtrControl = (lines & TIOCM_DTR) ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
            if (!dcb.fOutxCtsFlow) dcb.fRtsControl = (lines & TIOCM_RTS) ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
        }
        return true;
    }

    bool SetCommState(const DCB& dcb) override
    {
        if (!ApplyTtySettings(fd_, dcb)) return false;
        // The output lines; a pseudo-terminal has none, which is no error here.
        SetLine(TIOCM_DTR, dcb.fDtrControl != DTR_CONTROL_DISABLE);
        // Under RTS toggle the line rests low and goes up only while bytes are sent.
        const bool rtsByDriver = dcb.fOutxCtsFlow || dcb.fRtsControl == RTS_CONTROL_HANDSHAKE;
        if (!rtsByDriver) SetLine(TIOCM_RTS, dcb.fRtsControl == RTS_CONTROL_ENABLE);
        evtChar_.store(dcb.EvtChar, std::memory_order_relaxed);
        dcb_ = dcb;
        applied_ = true;
        return true;
    }

    TWaitResult WaitCommEvent(std::uint32_t& events, Rtl::TEvent& stop) override
    {
        events = 0;
        const std::uint32_t changes = maskChanges_.load(std::memory_order_acquire);
        for (;;) {
            const std::uint32_t mask = mask_.load(std::memory_order_acquire);
            std::uint32_t ready = pending_.exchange(0, std::memory_order_acq_rel) & mask;
            // Bytes are taken in while the mask asks for them and the input buffer has room;
            // a full buffer waits for the reader.
            const short watch = (mask & EV_RXCHAR) && InputRoom() > 0 ? POLLIN : 0;
            pollfd fds[3] = {{fd_, watch, 0}, {attention_.Fd(), POLLIN, 0}, {stop.Fd(), POLLIN, 0}};
            if (poll(fds, 3, ready != 0 ? 0 : -1) < 0) {
                if (errno != EINTR) return TWaitResult::Failed;
                pending_.fetch_or(ready, std::memory_order_acq_rel);  // for the next round
                continue;
            }
            if (fds[2].revents) {
                pending_.fetch_or(ready, std::memory_order_acq_rel);  // kept for the next wait
                return TWaitResult::Stopped;
            }
            if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) return GoneAway();
            if (fds[1].revents) attention_.Reset();
            if (fds[0].revents & POLLIN) {
                const std::uint32_t received = TakeInput();
                if (received == kGone) return GoneAway();
                ready |= received;
            }
            if (TakeLineErrors() != 0) ready |= EV_ERR;
            ready &= mask;
            if (maskChanges_.load(std::memory_order_acquire) != changes) {
                // The mask was changed: the wait ends with no events, and keeps what it found.
                pending_.fetch_or(ready, std::memory_order_acq_rel);
                return TWaitResult::Done;
            }
            if (ready != 0) {
                events = ready;
                return TWaitResult::Done;
            }
        }
    }

    bool ClearCommError(std::uint32_t& errors, COMSTAT* stat) override
    {
        TakeLineErrors();
        errors = errors_.exchange(0, std::memory_order_acq_rel);
        if (stat != nullptr) {
            std::lock_guard lock(inputMutex_);
            stat->cbInQue = static_cast<std::uint32_t>(inputCount_);
        }
        return true;
    }

    TWaitResult ReadFile(void* dst, std::uint32_t n, std::uint32_t& done, Rtl::TEvent& stop) override
    {
        done = 0;
        {
            std::lock_guard lock(inputMutex_);
            if (inputCount_ > 0) {
                done = static_cast<std::uint32_t>(std::min<std::size_t>(n, inputCount_));
                std::memcpy(dst, input_ + inputStart_, done);
                inputStart_ += done;
                inputCount_ -= done;
                return TWaitResult::Done;
            }
        }
        // Nothing taken in yet: read from the terminal, waiting for a byte.
        const std::uint32_t aborts = readAborts_.load(std::memory_order_acquire);
        for (;;) {
            const ssize_t got = read(fd_, dst, n);
            if (got > 0) {
                done = static_cast<std::uint32_t>(got);
                if (HasEventChar(static_cast<const char*>(dst), done)) Post(EV_RXFLAG);
                return TWaitResult::Done;
            }
            if (got == 0 || (errno != EAGAIN && errno != EINTR)) return Failure(got == 0 ? EIO : errno);
            if (errno == EINTR) continue;
            switch (WaitReady(fd_, POLLIN, readAbort_, stop)) {
            case Ready::Device: break;
            case Ready::Stop: return TWaitResult::Stopped;
            case Ready::Abort:
                readAbort_.Reset();
                if (readAborts_.load(std::memory_order_acquire) != aborts) return TWaitResult::Failed;
                break;
            default: return TWaitResult::Failed;
            }
        }
    }

    TWaitResult WriteFile(const void* src, std::uint32_t n, std::uint32_t& done, Rtl::TEvent& stop) override
    {
        done = 0;
        const std::uint32_t aborts = writeAborts_.load(std::memory_order_acquire);
        const char* p = static_cast<const char*>(src);
        TWaitResult result = TWaitResult::Done;
        while (done < n && result == TWaitResult::Done) {
            const ssize_t put = write(fd_, p + done, n - done);
            if (put > 0) {
                done += static_cast<std::uint32_t>(put);
                continue;
            }
            if (put < 0 && errno == EINTR) continue;
            if (put == 0 || errno != EAGAIN) {
                result = Failure(put == 0 ? EIO : errno);
                break;
            }
            switch (WaitReady(fd_, POLLOUT, writeAbort_, stop)) {
            case Ready::Device: break;
            case Ready::Stop: result = TWaitResult::Stopped; break;
            case Ready::Abort:
                writeAbort_.Reset();
                if (writeAborts_.load(std::memory_order_acquire) != aborts) result = TWaitResult::Failed;
                break;
            default: result = TWaitResult::Failed; break;
            }
        }
        if (done == 0) return result;
        OutputWritten();
        // Bytes the driver took count as written even when the rest failed, so that they are
        // not sent twice.
        return result == TWaitResult::Stopped ? result : TWaitResult::Done;
    }

    bool PurgeComm(std::uint32_t flags) override
    {
        bool ok = true;
        if (flags & PURGE_RXABORT) Abort(readAborts_, readAbort_);
        if (flags & PURGE_TXABORT) Abort(writeAborts_, writeAbort_);
        if (flags & PURGE_RXCLEAR) {
            std::lock_guard lock(inputMutex_);
            inputStart_ = inputCount_ = 0;
            ok = tcflush(fd_, TCIFLUSH) == 0 && ok;
        }
        if (flags & PURGE_TXCLEAR) ok = tcflush(fd_, TCOFLUSH) == 0 && ok;
        return ok;
    }

    bool EscapeCommFunction(std::uint32_t func) override
    {
        switch (func) {
        case SETRTS: return SetLine(TIOCM_RTS, true);
        case CLRRTS: return SetLine(TIOCM_RTS, false);
        case SETDTR: return SetLine(TIOCM_DTR, true);
        case CLRDTR: return SetLine(TIOCM_DTR, false);
        case SETBREAK: return ioctl(fd_, TIOCSBRK) == 0;
        case CLRBREAK: return ioctl(fd_, TIOCCBRK) == 0;
        case SETXOFF: return tcflow(fd_, TCOOFF) == 0;
        case SETXON: return tcflow(fd_, TCOON) == 0;
        default: return false;
        }
    }

    bool GetCommModemStatus(std::uint32_t& status) override
    {
        int lines;
        if (ioctl(fd_, TIOCMGET, &lines) != 0) return false;
        status = ((lines & TIOCM_CTS) ? MS_CTS_ON : 0) | ((lines & TIOCM_DSR) ? MS_DSR_ON : 0) |
                 ((lines & TIOCM_RNG) ? MS_RING_ON : 0) | ((lines & TIOCM_CD) ? MS_RLSD_ON : 0);
        return true;
    }

    bool Gone() const override { return gone_.load(std::memory_order_acquire); }

    // The transmitter is taken as empty no sooner than a drain (tcdrain) begun after this call
    // has ended, and then once the line status, where it can be read, says so. The drain has the
    // driver hand on every byte, and a driver that can ask its hardware (a USB adapter's that
    // reports its transmitter's state only now and then) wait for that too.
    TWaitResult WaitTransmitted(Rtl::TEvent& stop) override
    {
        const std::uint32_t drain = drainsBegun_.load(std::memory_order_acquire) + 1;
        for (;;) {
            if (Gone()) return TWaitResult::Failed;
            // Reset before looking, so that a drain finished after the look still wakes us.
            transmitted_.Reset();
            if (DrainsEnded() - drain < kDrainWindow && Transmitted()) return TWaitResult::Done;
            RequestDrain();
            if (Rtl::WaitForAny({&stop, &transmitted_}) != 1) return TWaitResult::Stopped;
        }
    }

    bool TellsTransmitterEmpty() const override { return tellsTransmitterEmpty_; }

    bool SetRs485(const TRs485Settings& asked, TRs485Settings& taken) override
    {
        if (!hasRs485_) return false;
        // RTS up while sending and down afterwards; nothing received while sending. The rest of
        // the driver's mode (bus termination, addressing) stays as found.
        serial_rs485 conf = rs485Found_;
        conf.flags = (conf.flags | SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND) & ~(SER_RS485_RTS_AFTER_SEND | SER_RS485_RX_DURING_TX);
        conf.delay_rts_before_send = asked.DelayBeforeMs;
        conf.delay_rts_after_send = asked.DelayAfterMs;
        if (ioctl(fd_, TIOCSRS485, &conf) != 0) return false;
        rs485Changed_ = true;
        // What the driver made of it: it drops or shortens the delays it cannot make, and may
        // keep only the other polarity.
        serial_rs485 now{};
        const bool read = ioctl(fd_, TIOCGRS485, &now) == 0;
        if (!read || !(now.flags & SER_RS485_ENABLED) || !(now.flags & SER_RS485_RTS_ON_SEND)) {
            ioctl(fd_, TIOCSRS485, &rs485Found_);
            rs485Changed_ = false;
            return false;
        }
        taken.DelayBeforeMs = now.delay_rts_before_send;
        taken.DelayAfterMs = now.delay_rts_after_send;
        return true;
    }

    bool SetLowLatency() override
    {
        serial_struct serial{};
        if (ioctl(fd_, TIOCGSERIAL, &serial) != 0) return false;
        serial.flags |= ASYNC_LOW_LATENCY;
        return ioctl(fd_, TIOCSSERIAL, &serial) == 0;
    }

private:
    TWaitResult GoneAway()
    {
        gone_.store(true, std::memory_order_release);
        return TWaitResult::Failed;
    }

    // A failed transfer: the errors a terminal gives once its device was unplugged or its far
    // end hung up mean the device has gone.
    TWaitResult Failure(int error) { return error == EIO || error == ENXIO || error == ENODEV ? GoneAway() : TWaitResult::Failed; }

    // Hands events found outside WaitCommEvent (by the helpers, by reads) to the next wait.
    void Post(std::uint32_t events)
    {
        pending_.fetch_or(events, std::memory_order_acq_rel);
        attention_.Set();
    }

    static constexpr std::uint32_t kGone = ~0u;

    std::size_t InputRoom()
    {
        std::lock_guard lock(inputMutex_);
        return sizeof input_ - inputCount_;
    }

    // Reads what the terminal holds into the input buffer, as a driver takes bytes in:
    // EV_RXCHAR when bytes came, with EV_RXFLAG when the event character was among them;
    // kGone when the terminal has hung up.
    std::uint32_t TakeInput()
    {
        std::lock_guard lock(inputMutex_);
        if (inputCount_ == 0) inputStart_ = 0;
        if (inputStart_ + inputCount_ == sizeof input_) {
            std::memmove(input_, input_ + inputStart_, inputCount_);
            inputStart_ = 0;
        }
        char* const end = input_ + inputStart_ + inputCount_;
        const ssize_t got = read(fd_, end, sizeof input_ - inputStart_ - inputCount_);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) return kGone;
        if (got < 0) return 0;
        inputCount_ += static_cast<std::size_t>(got);
        return EV_RXCHAR | (HasEventChar(end, static_cast<std::size_t>(got)) ? EV_RXFLAG : 0);
    }

    bool HasEventChar(const char* p, std::size_t n) const
    {
        return std::memchr(p, evtChar_.load(std::memory_order_relaxed), n) != nullptr;
    }

    bool SetLine(int line, bool on) { return ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &line) == 0; }

    // Moves new line errors from the driver's counters into errors_; returns them. Only the
    // thread that waits for events and clears errors calls it.
    std::uint32_t TakeLineErrors()
    {
        if (!haveCounters_) return 0;
        serial_icounter_struct now;
        if (ioctl(fd_, TIOCGICOUNT, &now) != 0) return 0;
        const std::uint32_t errors = ErrorsBetween(counters_, now) & kErrorBits;
        counters_ = now;
        if (errors != 0) errors_.fetch_or(errors, std::memory_order_acq_rel);
        return errors;
    }

    static void Abort(std::atomic<std::uint32_t>& aborts, Rtl::TEvent& event)
    {
        aborts.fetch_add(1, std::memory_order_acq_rel);
        event.Set();
    }

    // After a write: the transmitter-empty event at once when the driver holds nothing more
    // (a pseudo-terminal hands bytes straight to its other side), else from the helper that
    // waits for the output to drain.
    void OutputWritten()
    {
        int queued = 0;
        if (ioctl(fd_, TIOCOUTQ, &queued) == 0 && queued == 0) {
            Post(EV_TXEMPTY);
            return;
        }
        RequestDrain();
    }

    // Asks the helper to wait for the output to drain.
    void RequestDrain()
    {
        std::call_once(drainerStarted_, [this] { drainer_.Start(DrainOutput, this); });
        drainRequest_.Set();
    }

    // Nothing left in the driver's buffer nor, where the driver tells, in the hardware's.
    bool Transmitted() const
    {
        int queued = 0;
        if (ioctl(fd_, TIOCOUTQ, &queued) == 0 && queued != 0) return false;
        unsigned int lsr = 0;
        return ioctl(fd_, TIOCSERGETLSR, &lsr) != 0 || (lsr & TIOCSER_TEMT) != 0;
    }

    // The drains the helper has ended, counted as it began them.
    std::uint32_t DrainsEnded() const { return drainsEnded_.load(std::memory_order_acquire); }

    static void DrainOutput(void* self)
    {
        auto& device = *static_cast<TTtyDevice*>(self);
        while (Rtl::WaitForAny({&device.drainer_.StopEvent(), &device.drainRequest_}) == 1) {
            const std::uint32_t drain = device.drainsBegun_.fetch_add(1, std::memory_order_acq_rel) + 1;
            const int drained = tcdrain(device.fd_);
            device.drainsEnded_.store(drain, std::memory_order_release);
            if (drained != 0 && device.drainer_.Stopping()) return;
            int queued = 0;
            if (ioctl(device.fd_, TIOCOUTQ, &queued) == 0 && queued == 0) device.Post(EV_TXEMPTY);
            device.transmitted_.Set();  // WaitTransmitted looks again
        }
    }

    static void WatchModemLines(void* self)
    {
        auto& device = *static_cast<TTtyDevice*>(self);
        const int fd = device.fd_;
        serial_icounter_struct counts;
        const bool counted = ioctl(fd, TIOCGICOUNT, &counts) == 0;
        int lines = 0;
        ioctl(fd, TIOCMGET, &lines);
        while (!device.modemWatcher_.Stopping()) {
            if (ioctl(fd, TIOCMIWAIT, TIOCM_CTS | TIOCM_DSR | TIOCM_CD | TIOCM_RNG) != 0) {
                if (errno == EINTR) continue;
                return;  // no modem lines (a pseudo-terminal), or the device has gone
            }
            std::uint32_t events = 0;
            serial_icounter_struct nowCounts;
            int nowLines = 0;
            if (counted && ioctl(fd, TIOCGICOUNT, &nowCounts) == 0) {
                events = ModemEventsBetween(counts, nowCounts);
                counts = nowCounts;
            } else if (ioctl(fd, TIOCMGET, &nowLines) == 0) {
                events = ModemEventsBetween(lines, nowLines);
                lines = nowLines;
            }
            if (events != 0) device.Post(events);
        }
    }

    const int fd_;
    const bool ownsExclusive_;
    std::atomic<bool> gone_{false};
    std::atomic<std::uint32_t> mask_{0};
    std::atomic<std::uint32_t> maskChanges_{0};
    std::atomic<std::uint32_t> pending_{0};
    Rtl::TEvent attention_{true, false};
    std::atomic<char> evtChar_{0};
    // The control block last applied; only the thread that opens and closes the port uses it.
    DCB dcb_;
    bool applied_ = false;

    // Bytes taken in by the wait for events and not yet read: the driver's input buffer.
    // Guarded by inputMutex_, which no thread holds across a wait.
    std::mutex inputMutex_;
    char input_[4096];
    std::size_t inputStart_ = 0;
    std::size_t inputCount_ = 0;

    bool hasModemLines_ = false;
    bool tellsTransmitterEmpty_ = false;
    // The driver's RS-485 mode as the device found it, and whether SetRs485 has changed it.
    bool hasRs485_ = false;
    serial_rs485 rs485Found_{};
    bool rs485Changed_ = false;
    bool haveCounters_ = false;
    serial_icounter_struct counters_{};
    std::atomic<std::uint32_t> errors_{0};

    std::atomic<std::uint32_t> readAborts_{0}, writeAborts_{0};
    Rtl::TEvent readAbort_{true, false}, writeAbort_{true, false};

    Rtl::TEvent drainRequest_{false, false};
    // Drains begun and ended by the helper, counted from 1 (wrapping); WaitTransmitted takes a
    // count within kDrainWindow past the one it waits for as reached.
    static constexpr std::uint32_t kDrainWindow = 1u << 31;
    std::atomic<std::uint32_t> drainsBegun_{0}, drainsEnded_{0};
    // Set by the helper after each drain.
    Rtl::TEvent transmitted_{true, false};
    std::once_flag drainerStarted_, modemWatchStarted_;
    TInterruptibleThread drainer_, modemWatcher_;
};

}  // namespace

// The terminal at path, opened exclusively, in raw mode.
TSerialDevice* OpenSystemDevice(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    // Not shared, as on the system the engine was written for: the lock keeps out every
    // process that locks too (root included), exclusive mode every other opener but root.
    // Exclusive mode that another opener set (root gets past it) stays as that one left it.
    if (!isatty(fd) || flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return nullptr;
    }
    int wasExclusive = 0;
    ioctl(fd, TIOCGEXCL, &wasExclusive);
    const bool ownsExclusive = wasExclusive == 0;
    if (ioctl(fd, TIOCEXCL) != 0 || !MakeTtyRaw(fd)) {
        CloseTerminal(fd, ownsExclusive);
        return nullptr;
    }
    // The port starts with nothing received, as a serial port does once opened: a
    // pseudo-terminal keeps what came while its last program had it open and did not read.
    tcflush(fd, TCIFLUSH);
    try {
        return new TTtyDevice(fd, ownsExclusive);
    } catch (const std::exception&) {
        CloseTerminal(fd, ownsExclusive);
        return nullptr;
    }
}

}  // namespace Serial
