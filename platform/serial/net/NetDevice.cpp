#include "platform/serial/net/NetDevice.h"

#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/serial/net/ComPortValues.h"
#include "platform/serial/net/NetConnect.h"
#include "platform/serial/net/TelnetCodec.h"

namespace Serial::Net {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDefaultTimeoutMs = 5000;
constexpr int kMaxTimeoutMs = 600000;
// How long DTR and RTS control sent with other settings may go unanswered once every other
// setting has been answered before the port is taken as one without modem lines. A server
// answers in order, so their answers would have come before the others'.
constexpr auto kModemLineGrace = std::chrono::milliseconds(100);
// Received bytes waiting to be read: the device's input buffer.
constexpr std::size_t kInputSize = 64 * 1024;
// The most read from the connection at once.
constexpr std::size_t kReceiveBlock = 16 * 1024;
// The most data escaped and sent at once.
constexpr std::size_t kSendBlock = 4096;
// TCP_NOTSENT_LOWAT while the device waits for the send buffer to drain: the connection is
// writable only when nothing is left unsent.
constexpr int kDrainLowWater = 1;
constexpr int kNoLowWater = 0x7FFFFFFF;

std::uint32_t Elapsed(Clock::time_point since)
{
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

int MsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// The answer time-out in milliseconds.
int NetTimeoutMs()
{
    const char* text = std::getenv("ORVANECOMM_NET_TIMEOUT_MS");
    const long value = text != nullptr ? std::strtol(text, nullptr, 10) : 0;
    return value >= 1 && value <= kMaxTimeoutMs ? static_cast<int>(value) : kDefaultTimeoutMs;
}

class TNetDevice final : public TSerialDevice, private TTelnetSink {
public:
    TNetDevice(int fd, bool telnet) : fd_(fd), telnet_(telnet), hasModemLines_(telnet)
    {
        receiver_ = std::thread([this] { Receive(); });
    }

    ~TNetDevice() override
    {
        stopReceiver_.Set();
        receiver_.join();
        close(fd_);
    }

    // rfc2217://: the opening negotiation, then the masks of the notifications wanted. False,
    // with the failure text, when the server refuses COM-PORT-OPTION or does not answer.
    bool Negotiate()
    {
        TTelnetCommand opening[8];
        const std::size_t n = OpeningCommands(opening, 8);
        for (std::size_t i = 0; i < n; ++i) {
            if (!Send(opening[i])) return Refuse("the connection failed during the telnet negotiation");
        }
        std::unique_lock lock(answerMutex_);
        const auto deadline = Clock::now() + std::chrono::milliseconds(NetTimeoutMs());
        if (!answered_.wait_until(lock, deadline, [this] { return comPort_ != TComPort::Asked || Gone(); }))
            return Refuse("no answer to the telnet negotiation within " + std::to_string(NetTimeoutMs()) + " ms");
        if (Gone()) return Refuse("the server closed the connection during the telnet negotiation");
        if (comPort_ == TComPort::Refused) return Refuse("the server does not take COM-PORT-OPTION (RFC 2217)");
        lock.unlock();
        if (!Send(ComPortCommand(TComPortCommand::SetModemStateMask, kModemStateMask)) ||
            !Send(ComPortCommand(TComPortCommand::SetLineStateMask, kLineStateMask)))
            return Refuse("the connection failed during the telnet negotiation");
        return true;
    }

    bool SetCommMask(std::uint32_t mask) override
    {
        mask_.store(mask, std::memory_order_release);
        maskChanges_.fetch_add(1, std::memory_order_acq_rel);
        attention_.Set();
        return true;
    }

    bool SetupComm(std::uint32_t, std::uint32_t) override { return true; }

    bool GetCommState(DCB& dcb) override
    {
        dcb = dcb_;
        return true;
    }

    bool SetCommState(const DCB& dcb) override
    {
        if (telnet_) {
            TComPortRequest requests[kLineRequests];
            RequestsFor(dcb, requests);
            if (!Apply(requests, kLineRequests)) return false;
        }
        evtChar_.store(dcb.EvtChar, std::memory_order_relaxed);
        dcb_ = dcb;
        return true;
    }

    TWaitResult WaitCommEvent(std::uint32_t& events, Rtl::TEvent& stop) override
    {
        events = 0;
        const std::uint32_t changes = maskChanges_.load(std::memory_order_acquire);
        for (;;) {
            // Reset before looking, so that anything posted after the look wakes the wait.
            attention_.Reset();
            const std::uint32_t ready = pending_.exchange(0, std::memory_order_acq_rel) & mask_.load(std::memory_order_acquire);
            if (maskChanges_.load(std::memory_order_acquire) != changes) {
                pending_.fetch_or(ready, std::memory_order_acq_rel);
                return TWaitResult::Done;
            }
            if (ready != 0) {
                events = ready;
                return TWaitResult::Done;
            }
            if (Gone()) return TWaitResult::Failed;
            if (Rtl::WaitForAny({&stop, &attention_}) != 1) return TWaitResult::Stopped;
        }
    }

    bool ClearCommError(std::uint32_t& errors, COMSTAT* stat) override
    {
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
        const std::uint32_t aborts = readAborts_.load(std::memory_order_acquire);
        for (;;) {
            if (TakeInput(static_cast<std::uint8_t*>(dst), n, done)) return TWaitResult::Done;
            if (Gone()) return TWaitResult::Failed;
            switch (Rtl::WaitForAny({&stop, &readAbort_, &inputReady_})) {
            case 0: return TWaitResult::Stopped;
            case 1:
                readAbort_.Reset();
                if (readAborts_.load(std::memory_order_acquire) != aborts) return TWaitResult::Failed;
                break;
            case 2: break;
            default: return TWaitResult::Failed;
            }
        }
    }

    TWaitResult WriteFile(const void* src, std::uint32_t n, std::uint32_t& done, Rtl::TEvent& stop) override
    {
        done = 0;
        if (Gone()) return TWaitResult::Failed;
        const std::uint32_t aborts = writeAborts_.load(std::memory_order_acquire);
        const auto* p = static_cast<const std::uint8_t*>(src);
        std::uint8_t escaped[2 * kSendBlock];
        TWaitResult result = TWaitResult::Done;
        while (done < n && result == TWaitResult::Done) {
            const std::size_t block = std::min<std::size_t>(n - done, kSendBlock);
            const std::uint8_t* out = p + done;
            std::size_t length = block;
            if (telnet_) {
                length = EscapeData(out, block, escaped);
                out = escaped;
            }
            std::size_t sent = 0;
            result = SendData(out, length, sent, aborts, stop);
            done += static_cast<std::uint32_t>(telnet_ ? DataBytesIn(out, sent) : sent);
        }
        if (done == 0) return result;
        RequestDrain();
        // Bytes the connection took count as written even when the rest failed, so that they
        // are not sent twice.
        return result == TWaitResult::Stopped ? result : TWaitResult::Done;
    }

    bool PurgeComm(std::uint32_t flags) override
    {
        if (flags & PURGE_RXABORT) Abort(readAborts_, readAbort_);
        if (flags & PURGE_TXABORT) Abort(writeAborts_, writeAbort_);
        if (flags & PURGE_RXCLEAR) {
            std::lock_guard lock(inputMutex_);
            inputStart_ = inputCount_ = 0;
            inputReady_.Reset();
            wake_.Set();  // room again
        }
        // What this machine's connection holds cannot be taken back; the server's buffers can.
        constexpr std::uint32_t kServerReceive = 1, kServerTransmit = 2;
        const std::uint32_t purge = ((flags & PURGE_RXCLEAR) ? kServerReceive : 0) | ((flags & PURGE_TXCLEAR) ? kServerTransmit : 0);
        return !telnet_ || purge == 0 || Send(ComPortCommand(TComPortCommand::PurgeData, purge));
    }

    bool EscapeCommFunction(std::uint32_t func) override
    {
        if (!telnet_) return false;
        switch (func) {
        case SETBREAK:
        case CLRBREAK: {
            const TComPortRequest request = BreakRequest(func == SETBREAK);
            return Apply(&request, 1);
        }
        case SETDTR:
        case CLRDTR:
        case SETRTS:
        case CLRRTS: {
            if (!hasModemLines_.load(std::memory_order_acquire)) return false;
            const TComPortRequest request = ModemLineRequest(func == SETDTR || func == CLRDTR, func == SETDTR || func == SETRTS);
            // Unanswered, the line is taken as missing, and the change as not made.
            return Apply(&request, 1) && hasModemLines_.load(std::memory_order_acquire);
        }
        default: return false;
        }
    }

    bool GetCommModemStatus(std::uint32_t& status) override
    {
        status = ModemStatusOf(modemState_.load(std::memory_order_acquire));
        return true;
    }

    TWaitResult WaitTransmitted(Rtl::TEvent& stop) override
    {
        for (;;) {
            if (Gone()) return TWaitResult::Failed;
            transmitted_.Reset();
            if (Unsent() == 0) return TWaitResult::Done;
            RequestDrain();
            if (Rtl::WaitForAny({&stop, &transmitted_}) != 1) return TWaitResult::Stopped;
        }
    }

    bool Gone() const override { return gone_.load(std::memory_order_acquire); }

private:
    enum class TComPort : std::uint8_t { Asked, Agreed, Refused };

    static bool Refuse(std::string text)
    {
        SetFailureText(std::move(text));
        return false;
    }

    // Sends the requests and waits for every answer (DTR and RTS: see kModemLineGrace). False,
    // with the failure text, when an answer differs from the request or does not come in time.
    bool Apply(const TComPortRequest* requests, std::size_t n)
    {
        {
            std::lock_guard lock(answerMutex_);
            for (std::size_t i = 0; i < n; ++i) answers_[static_cast<unsigned>(requests[i].Setting)].reset();
        }
        const bool modemLines = hasModemLines_.load(std::memory_order_acquire);
        auto asked = [&](const TComPortRequest& r) {
            return modemLines || (r.Setting != TComPortSetting::Dtr && r.Setting != TComPortSetting::Rts);
        };
        for (std::size_t i = 0; i < n; ++i) {
            if (asked(requests[i]) && !Send(ComPortCommand(requests[i].Command, requests[i].Value)))
                return Refuse("the connection to the server failed");
        }
        const int timeoutMs = NetTimeoutMs();
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        auto answered = [&](bool modemLinesToo) {
            for (std::size_t i = 0; i < n; ++i) {
                const TComPortSetting s = requests[i].Setting;
                const bool modemLine = s == TComPortSetting::Dtr || s == TComPortSetting::Rts;
                if (asked(requests[i]) && (modemLinesToo || !modemLine) && !answers_[static_cast<unsigned>(s)]) return false;
            }
            return true;
        };
        // With other settings asked for, the modem lines' answers would have come before
        // theirs; alone, they have the whole time-out.
        const bool ordered = std::any_of(requests, requests + n, [](const TComPortRequest& r) {
            return r.Setting != TComPortSetting::Dtr && r.Setting != TComPortSetting::Rts;
        });
        std::unique_lock lock(answerMutex_);
        answered_.wait_until(lock, deadline, [&] { return answered(false) || Gone(); });
        answered_.wait_until(lock, ordered ? std::min(deadline, Clock::now() + kModemLineGrace) : deadline,
                             [&] { return answered(true) || Gone(); });
        if (Gone()) return Refuse("the server closed the connection");
        bool lines = modemLines;
        for (std::size_t i = 0; i < n; ++i) {
            const TComPortRequest& r = requests[i];
            if (!asked(r)) continue;
            const std::optional<std::uint32_t>& answer = answers_[static_cast<unsigned>(r.Setting)];
            if (r.Setting == TComPortSetting::Dtr || r.Setting == TComPortSetting::Rts) {
                // Unanswered or answered otherwise: a port without modem lines.
                if (answer != r.Value) lines = false;
                continue;
            }
            char wanted[24];
            ValueText(r.Setting, r.Value, wanted);
            if (!answer) {
                return Refuse(std::string("the server did not acknowledge the ") + SettingName(r.Setting) + " " + wanted +
                              " within " + std::to_string(timeoutMs) + " ms");
            }
            if (*answer != r.Value) {
                char given[24];
                ValueText(r.Setting, *answer, given);
                return Refuse(std::string("the server refused the ") + SettingName(r.Setting) + " " + wanted + ": it answered " +
                              given);
            }
        }
        hasModemLines_.store(lines, std::memory_order_release);
        return true;
    }

    // The receiver: takes bytes from the connection while the input buffer has room, and
    // waits for the send buffer to drain when asked; ends when the device closes or the
    // connection does.
    void Receive()
    {
        std::uint8_t raw[kReceiveBlock];
        std::uint8_t data[kReceiveBlock];
        bool draining = false;
        // The connection reported its end or an error: from then on it is watched only while
        // there is room, so that what came before the end is taken in whole and the wait does
        // not wake again and again for an end it cannot act on yet.
        bool ended = false;
        for (;;) {
            const std::size_t room = InputRoom();
            const bool drain = drainWanted_.load(std::memory_order_acquire);
            if (drain != draining) {
                const int lowWater = drain ? kDrainLowWater : kNoLowWater;
                setsockopt(fd_, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &lowWater, sizeof lowWater);
                draining = drain;
            }
            const bool watched = room > 0 || (drain && !ended);
            const short watch = static_cast<short>((room > 0 ? POLLIN : 0) | (drain ? POLLOUT : 0));
            pollfd fds[3] = {{watched ? fd_ : -1, watch, 0}, {stopReceiver_.Fd(), POLLIN, 0}, {wake_.Fd(), POLLIN, 0}};
            if (poll(fds, 3, -1) < 0) {
                if (errno == EINTR) continue;
                return Lost();
            }
            if (fds[1].revents) return;
            if (fds[2].revents) wake_.Acquire();
            if (fds[0].revents & (POLLHUP | POLLERR)) ended = true;
            if (room > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
                const ssize_t got = recv(fd_, raw, std::min(room, sizeof raw), 0);
                if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) return Lost();
                if (got > 0) {
                    const auto n = static_cast<std::size_t>(got);
                    const std::size_t count = telnet_ ? reader_.Read(raw, n, data, *this) : n;
                    if (count > 0) PutInput(telnet_ ? data : raw, count);
                }
            }
            if ((fds[0].revents & POLLOUT) && drain && Unsent() == 0) {
                drainWanted_.store(false, std::memory_order_release);
                Post(EV_TXEMPTY);
                transmitted_.Set();
            }
        }
    }

    // A command or an answer from the server (on the receiver's thread).
    void Received(const TTelnetEvent& event) override
    {
        if (event.Kind == TTelnetEvent::TKind::Negotiation) {
            if (event.Option == OPT_COM_PORT && (event.Verb == DO || event.Verb == DONT)) {
                std::lock_guard lock(answerMutex_);
                comPort_ = event.Verb == DO ? TComPort::Agreed : TComPort::Refused;
                answered_.notify_all();
            }
            TTelnetCommand answer;
            if (NegotiationAnswer(event.Verb, event.Option, answer)) Send(answer);
            return;
        }
        const auto state = static_cast<std::uint8_t>(event.Value);
        switch (event.Command) {
        case TComPortCommand::NotifyModemState: {
            const std::uint8_t before = modemState_.exchange(state, std::memory_order_acq_rel);
            if (const std::uint32_t events = ModemEventsOf(before, state)) Post(events);
            return;
        }
        case TComPortCommand::NotifyLineState:
            if (const std::uint32_t errors = LineErrorsOf(state)) errors_.fetch_or(errors, std::memory_order_acq_rel);
            if (const std::uint32_t events = LineEventsOf(state)) Post(events);
            return;
        default: {
            const TComPortSetting setting = SettingAnswered(event.Command, event.Value);
            if (setting == TComPortSetting::Count) return;
            std::lock_guard lock(answerMutex_);
            answers_[static_cast<unsigned>(setting)] = event.Value;
            answered_.notify_all();
        }
        }
    }

    void Lost()
    {
        {
            std::lock_guard lock(answerMutex_);
            gone_.store(true, std::memory_order_release);
            answered_.notify_all();
        }
        inputReady_.Set();
        transmitted_.Set();
        attention_.Set();
    }

    void Post(std::uint32_t events)
    {
        pending_.fetch_or(events, std::memory_order_acq_rel);
        attention_.Set();
    }

    std::size_t InputRoom()
    {
        std::lock_guard lock(inputMutex_);
        return kInputSize - inputCount_;
    }

    // Appends received data (no more than the room InputRoom found) and tells the waits.
    void PutInput(const std::uint8_t* data, std::size_t n)
    {
        {
            std::lock_guard lock(inputMutex_);
            const std::size_t end = (inputStart_ + inputCount_) % kInputSize;
            const std::size_t first = std::min(n, kInputSize - end);
            std::memcpy(input_ + end, data, first);
            std::memcpy(input_, data + first, n - first);
            inputCount_ += n;
            inputReady_.Set();
        }
        const bool flag = std::memchr(data, evtChar_.load(std::memory_order_relaxed), n) != nullptr;
        Post(EV_RXCHAR | (flag ? EV_RXFLAG : 0));
    }

    // Takes up to n bytes of the input buffer; false when it is empty.
    bool TakeInput(std::uint8_t* dst, std::uint32_t n, std::uint32_t& done)
    {
        std::lock_guard lock(inputMutex_);
        if (inputCount_ == 0) return false;
        done = static_cast<std::uint32_t>(std::min<std::size_t>(n, inputCount_));
        const std::size_t first = std::min<std::size_t>(done, kInputSize - inputStart_);
        std::memcpy(dst, input_ + inputStart_, first);
        std::memcpy(dst + first, input_, done - first);
        inputStart_ = (inputStart_ + done) % kInputSize;
        inputCount_ -= done;
        if (inputCount_ == 0) inputReady_.Reset();
        if (inputCount_ + done == kInputSize) wake_.Set();  // it was full: the receiver reads again
        return true;
    }

    // Sends a command whole, waiting for room at most the answer time-out; false when the
    // connection fails or stays full.
    bool Send(const TTelnetCommand& command)
    {
        std::lock_guard lock(sendMutex_);
        return SendAllLocked(command.Bytes, command.Size, Clock::now() + std::chrono::milliseconds(NetTimeoutMs()));
    }

    bool SendAllLocked(const std::uint8_t* p, std::size_t n, Clock::time_point deadline)
    {
        for (std::size_t sent = 0; sent < n;) {
            const ssize_t put = send(fd_, p + sent, n - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (put > 0) {
                sent += static_cast<std::size_t>(put);
                continue;
            }
            if (put < 0 && errno == EINTR) continue;
            if (put == 0 || errno != EAGAIN) return false;
            pollfd p1{fd_, POLLOUT, 0};
            if (poll(&p1, 1, MsLeft(deadline)) == 0) return false;
        }
        return true;
    }

    // Sends data, letting commands in between except inside a doubled 0xFF; gives up when the
    // connection has taken nothing for the answer time-out.
    TWaitResult SendData(const std::uint8_t* p, std::size_t n, std::size_t& sent, std::uint32_t aborts, Rtl::TEvent& stop)
    {
        const int timeoutMs = NetTimeoutMs();
        auto stalledSince = Clock::now();
        while (sent < n) {
            {
                std::lock_guard lock(sendMutex_);
                const ssize_t put = send(fd_, p + sent, n - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
                if (put < 0 && errno != EAGAIN && errno != EINTR) {
                    Lost();
                    return TWaitResult::Failed;
                }
                if (put > 0) {
                    sent += static_cast<std::size_t>(put);
                    stalledSince = Clock::now();
                    if (telnet_ && EndsInsidePair(p, sent)) {
                        if (!SendAllLocked(p + sent, 1, Clock::now() + std::chrono::milliseconds(timeoutMs))) return TWaitResult::Failed;
                        ++sent;
                    }
                    continue;
                }
            }
            const std::uint32_t waited = Elapsed(stalledSince);
            if (waited >= static_cast<std::uint32_t>(timeoutMs)) return TWaitResult::Done;
            pollfd fds[3] = {{fd_, POLLOUT, 0}, {stop.Fd(), POLLIN, 0}, {writeAbort_.Fd(), POLLIN, 0}};
            if (poll(fds, 3, timeoutMs - static_cast<int>(waited)) < 0 && errno != EINTR) return TWaitResult::Failed;
            if (fds[1].revents) return TWaitResult::Stopped;
            if (fds[2].revents) {
                writeAbort_.Reset();
                if (writeAborts_.load(std::memory_order_acquire) != aborts) return TWaitResult::Failed;
            }
            if (fds[0].revents & (POLLHUP | POLLERR)) {
                Lost();
                return TWaitResult::Failed;
            }
        }
        return TWaitResult::Done;
    }

    // The bytes the connection has not sent yet.
    int Unsent() const
    {
        int unsent = 0;
        return ioctl(fd_, SIOCOUTQNSD, &unsent) == 0 ? unsent : 0;
    }

    // EV_TXEMPTY at once when nothing is left unsent, else from the receiver once it drained.
    void RequestDrain()
    {
        if (Unsent() == 0) {
            Post(EV_TXEMPTY);
            transmitted_.Set();
            return;
        }
        drainWanted_.store(true, std::memory_order_release);
        wake_.Set();
    }

    static void Abort(std::atomic<std::uint32_t>& aborts, Rtl::TEvent& event)
    {
        aborts.fetch_add(1, std::memory_order_acq_rel);
        event.Set();
    }

    const int fd_;
    const bool telnet_;
    std::atomic<bool> gone_{false};
    std::atomic<std::uint32_t> mask_{0};
    std::atomic<std::uint32_t> maskChanges_{0};
    std::atomic<std::uint32_t> pending_{0};
    Rtl::TEvent attention_{true, false};
    std::atomic<char> evtChar_{0};
    std::atomic<std::uint32_t> errors_{0};
    std::atomic<std::uint8_t> modemState_{0};
    std::atomic<bool> hasModemLines_;
    // The control block last applied; only the thread that opens and closes the port uses it.
    DCB dcb_;

    // The answers the server has given, by setting, and the COM-PORT-OPTION's negotiation.
    std::mutex answerMutex_;
    std::condition_variable answered_;
    std::optional<std::uint32_t> answers_[kComPortSettings];
    TComPort comPort_ = TComPort::Asked;

    // Received data not yet read. Guarded by inputMutex_, which no thread holds across a wait.
    std::mutex inputMutex_;
    std::uint8_t input_[kInputSize];
    std::size_t inputStart_ = 0;
    std::size_t inputCount_ = 0;
    Rtl::TEvent inputReady_{true, false};  // set while the input buffer holds bytes

    // Held for each send, so that commands never land inside a doubled 0xFF.
    std::mutex sendMutex_;
    std::atomic<std::uint32_t> readAborts_{0}, writeAborts_{0};
    Rtl::TEvent readAbort_{true, false}, writeAbort_{true, false};
    std::atomic<bool> drainWanted_{false};
    Rtl::TEvent transmitted_{true, false};

    // Only the receiver's thread uses the reader.
    TTelnetReader reader_;
    Rtl::TEvent stopReceiver_{true, false};
    Rtl::TEvent wake_{false, false};  // room in the input buffer, or a drain wanted
    std::thread receiver_;
};

}  // namespace

TSerialDevice* OpenNetDevice(const std::string& name)
{
    TNetName parsed;
    std::string failure;
    if (!ParseNetName(name, parsed, failure)) {
        SetFailureText(failure);
        return nullptr;
    }
    const int fd = ConnectWithin(parsed, NetTimeoutMs(), failure);
    if (fd < 0) {
        SetFailureText(failure);
        return nullptr;
    }
    const bool telnet = parsed.Scheme == TNetName::TScheme::Rfc2217;
    TNetDevice* device = nullptr;
    try {
        device = new TNetDevice(fd, telnet);
    } catch (const std::exception&) {
        close(fd);
        SetFailureText("out of resources for the connection");
        return nullptr;
    }
    if (telnet && !device->Negotiate()) {
        delete device;
        return nullptr;
    }
    return device;
}

}  // namespace Serial::Net
