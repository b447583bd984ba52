/*
 * Runs the requests of kestrion-cli over one serial device, on the calling thread's message queue.
 * Run opens the port and then loops over Exchange: wait for frame silence, drop late bytes, print
 * TX, write, and pump messages until WaitForReply or WaitUntil ends. CommNotify is called from the
 * pump. It stamps the send time, feeds bytes to the gatherer and hands a finished reply to
 * TakeReply, which prints and counts it. The counters then give the summary and the exit status.
 * Scan reuses Open, the waits and TakeReply, with scanning_ set.
 */
#include "tool/cli/CliSession.h"

#include <algorithm>

#include "platform/vcl/MessageQueue.h"
#include "tool/cli/StopSignal.h"
#include "tool/common/ModbusDecode.h"
#include "tool/common/ModbusLengths.h"

using Rtl::Exception;
using Rtl::TCommNotifyEvent;
using Rtl::TNotifyEvent;
using Rtl::TObject;
using Rtl::UnicodeString;

namespace Kestrion {

using OrvaneComm32::TOvCustomCommDevice;

namespace {

// How much of what the engine holds one read takes.
constexpr std::size_t kReadChunk = 2048;

// Milliseconds from now to the deadline for a pump's wait, rounded up so that a wait never
// ends before its time; 0 once it has passed.
int MsUntil(std::chrono::steady_clock::time_point deadline)
{
    // Rounded up, so 0.3 ms left gives 1, and the pump never wakes before the deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

TCliSession::TCliSession(const TCliOptions& options, std::FILE* out, std::FILE* err)
    : options_(options), out_(out), err_(err), device_(std::make_unique<OrvaneComm32::TOvCommDevice>(nullptr))
{
    device_->OnCommNotify = TCommNotifyEvent::Bind<&TCliSession::CommNotify>(this);
    device_->OnDeviceGone = TNotifyEvent::Bind<&TCliSession::DeviceGone>(this);
    // Going-away notices set gone_, which every wait loop checks.
    device_->fSetNotifyGone(true);
}

TCliSession::~TCliSession() = default;

void TCliSession::Print(std::FILE* stream, const UnicodeString& line)
{
    std::fprintf(stream, "%s\n", Rtl::ToUtf8(line).c_str());
    std::fflush(stream);
}

bool TCliSession::Prepare()
{
    // An empty result means no hexadecimal digit; Run then returns 2 without opening the port.
    const auto data = RequestBytes(options_.Request);
    if (!data) {
        Print(err_, kMsgNoValidDigit);
        return false;
    }
    frame_ = FrameWithCrc(*data);
    reply_.Function = frame_[1];
    // With --expect, KnownLength is left as it is, so the reply ends by silence and is cut at
    // Expect bytes.
    reply_.ExpectedLength = options_.Expect;
    if (reply_.ExpectedLength == 0) {
        if (const auto derived = DerivedReplyLength(frame_)) {
            reply_.ExpectedLength = *derived;
            reply_.KnownLength = static_cast<std::size_t>(*derived);
        } else {
            Print(err_, kMsgFillExpectedBytes);
            reply_.ExpectedLength = kReceiveBufferSize;
        }
    }
    return true;
}

bool TCliSession::Open(const TLineSettings& line)
{
    TOvCustomCommDevice& device = *device_;
    device.fSetPort(0);
    device.fSetPortName(options_.Port);
    device.Engine()->fSetBaud(line.Baud);  // any rate, not only the window's list
    device.fSetParity(static_cast<TOvCustomCommDevice::TParity>(line.Parity));
    device.fSetByteSize(line.DataBits);
    device.fSetStopBits(static_cast<TOvCustomCommDevice::TStopBits>(line.StopBits));
    device.fSetFlCtrl(TOvCustomCommDevice::fcNone);
    // The RS-485 and low-latency settings always come from options_.Line. Only the rate, parity,
    // data bits and stop bits follow the line passed in.
    device.fSetRs485(options_.Line.Rs485);
    device.fSetRs485DelayBefore(options_.Line.Rs485DelayBefore);
    device.fSetRs485DelayAfter(options_.Line.Rs485DelayAfter);
    device.fSetLowLatency(options_.Line.LowLatency);
    try {
        device.fSetActive(true);
    } catch (const OrvaneComm32::EComm32Error& e) {
        Print(err_, e.Message);
        // This error code alone adds the line settings to the message, naming the settings the
        // port refused.
        if (e.ErrorCode == OrvaneComm32::ecSetCommState)
            std::fprintf(err_, "the port does not take the line settings %s\n", LineText(line).c_str());
        return false;
    } catch (const Exception& e) {
        Print(err_, e.Message);
        return false;
    }
    // What low latency could not do does not stop the run.
    if (const UnicodeString& note = device.Engine()->LowLatencyNote(); !note.empty()) Print(err_, u"kestrion-cli: " + note);
    return true;
}

int TCliSession::Run(Rtl::TEvent& stop)
{
    // The scan builds its own frames, so it skips Prepare.
    if (options_.Scan) return Scan(stop);
    if (!Prepare() || !Open(options_.Line)) return 2;
    const TStopWake wake(stop);
    int sent = 0;
    // Count 0 repeats until stop is set or the device goes away.
    while ((options_.Count == 0 || sent < options_.Count) && !stop.IsSet() && !gone_) {
        const TClock::time_point start = TClock::now();
        Exchange(stop);
        ++sent;
        // The interval counts from the start of this exchange. If Interval is 100 and the exchange
        // took 30 ms, the wait is 70 ms. If the exchange took 150 ms, there is no wait, and none
        // follows the last send.
        if (options_.Count == 0 || sent < options_.Count) WaitUntil(start + std::chrono::milliseconds(options_.Interval), stop);
    }
    Vcl::TMessageQueue::ForCurrentThread()->ProcessMessages();  // what came after the last wait
    device_->fSetActive(false);
    ReportLate();
    if (gone_) Print(err_, options_.Port + u": the device has gone away");
    // A single request gets no summary.
    if (options_.Count != 1) PrintSummary(sent);
    if (gone_) return 2;
    // Device loss outranks a failed or missing reply, which outranks an exception reply.
    if (noReply_ > 0 || checkFailed_ > 0) return 1;
    return options_.Decode && exceptions_ > 0 ? 3 : 0;
}

void TCliSession::Exchange(const Rtl::TEvent& stop)
{
    AwaitFrameSilence(options_.Line, stop);
    DropLate();
    Print(out_, SendLogLine(frame_));
    replied_ = false;
    sendDone_ = false;
    sentAt_ = TClock::now();
    device_->Write(frame_.data(), static_cast<long>(frame_.size()));
    // Broadcast waits start at sentAt_: the frame's time on the line plus the turnaround.
    if (IsBroadcast(frame_)) {
        // No slave answers: the next request waits until the slaves have carried this one out.
        const auto onTheLine = CharactersTime(options_.Line, static_cast<double>(frame_.size()));
        WaitUntil(sentAt_ + onTheLine + std::chrono::milliseconds(options_.Turnaround), stop);
        return;
    }
    WaitForReply(static_cast<int>(options_.Timeout));
    if (replied_) return;
    ++noReply_;
    // Silent when the device is gone, because Run reports that instead.
    if (!gone_) std::fprintf(err_, "no reply within %u ms\n", options_.Timeout);
}

void TCliSession::AwaitFrameSilence(const TLineSettings& line, const Rtl::TEvent& stop)
{
    // Returns at once when the silence since the last byte has already passed.
    WaitUntil(gatherer_.LastByteAt() + std::chrono::duration_cast<TClock::duration>(FrameSilence(line)), stop);
}

void TCliSession::DropLate()
{
    Vcl::TMessageQueue::ForCurrentThread()->ProcessMessages();
    Receive();
    gatherer_.BeforeRequest(TClock::now());
    ReportLate();
}

void TCliSession::ReportLate()
{
    const unsigned long late = gatherer_.TakeLate();
    if (late == 0) return;
    std::fprintf(err_, "kestrion-cli: dropped %lu late bytes\n", late);
    std::fflush(err_);
}

void TCliSession::WaitForReply(int timeoutMs)
{
    gatherer_.Await(reply_, TClock::now() + std::chrono::milliseconds(timeoutMs));
    auto queue = Vcl::TMessageQueue::ForCurrentThread();
    while (!replied_ && !gone_) {
        const TClock::time_point now = TClock::now();
        // A finished reply is checked before the time-out, so a reply that ends right at the
        // deadline still counts.
        if (const std::size_t length = gatherer_.Ended(now)) {
            TakeReply(length);
        } else if (gatherer_.TimedOut(now)) {
            break;
        } else {
            // Sleeps in the pump until a message or the gatherer's next look, whichever comes
            // first.
            queue->Pump(MsUntil(gatherer_.NextLook()));
        }
    }
    gatherer_.StopWaiting();
}

void TCliSession::WaitUntil(TClock::time_point deadline, const Rtl::TEvent& stop)
{
    auto queue = Vcl::TMessageQueue::ForCurrentThread();
    while (!stop.IsSet() && !gone_ && TClock::now() < deadline) queue->Pump(MsUntil(deadline));
}

void TCliSession::CommNotify(TObject*, int NotifyType)
{
    // Delivered on this thread, which sleeps in the message pump while it waits, so the time
    // taken here is the event's within the pump's wake-up.
    // A transmitter-empty event that comes after the reply's first bytes (a driver may report
    // it late) no longer tells when the request left: the write's own time stands then.
    const TClock::time_point now = TClock::now();
    // Only the first transmitter-empty stamps the send. Received bytes also set sendDone_, so a
    // late transmitter-empty cannot move sentAt_ past the reply's start.
    if ((NotifyType & OrvaneComm32::EV_TXEMPTY) && !sendDone_) sentAt_ = now;
    if (NotifyType & (OrvaneComm32::EV_TXEMPTY | OrvaneComm32::EV_RXCHAR)) sendDone_ = true;
    if (NotifyType & OrvaneComm32::EV_RXCHAR) {
        gatherer_.BytesCame(now);
        Receive();
        if (const std::size_t length = gatherer_.Ended(now)) TakeReply(length);
    }
}

void TCliSession::DeviceGone(TObject*)
{
    gone_ = true;
}

void TCliSession::Receive()
{
    std::uint8_t chunk[kReadChunk];
    // Reads until the engine has nothing left, at most 2048 bytes at a time.
    for (long got; (got = device_->Read(chunk, sizeof chunk)) > 0;) gatherer_.Add(chunk, static_cast<std::size_t>(got));
}

void TCliSession::TakeReply(std::size_t count)
{
    const std::uint8_t* const buffer = gatherer_.Reply();
    if (scanning_) {
        scanReplyLength_ = count;
        // Measured from sentAt_ to the last byte, the same way as a printed reply's time.
        scanResponseMs_ = std::chrono::duration<double, std::milli>(gatherer_.LastByteAt() - sentAt_).count();
        replied_ = true;
        return;
    }
    const std::uint16_t crc = Crc16(buffer, count);
    Print(out_, ReceiveLogLine(buffer, count, crc));
    const double ms = std::chrono::duration<double, std::milli>(gatherer_.LastByteAt() - sentAt_).count();
    if (options_.Decode)
        std::fprintf(out_, "   %s\n", DecodeReply(frame_.data(), frame_.size(), buffer, count, options_.Format).c_str());
    if (options_.Timing) std::fprintf(out_, "   %.3f ms\n", ms);
    std::fflush(out_);
    ++replies_;
    responseMs_.push_back(ms);
    // An exception reply is counted only when its check passes.
    if (crc != 0) ++checkFailed_;
    else if (count >= 2 && (buffer[1] & kExceptionFlag)) ++exceptions_;
    replied_ = true;
}

// On the error stream, so that the standard output stays the window's log lines.
void TCliSession::PrintSummary(int sent)
{
    std::fprintf(err_, "sent %d, replies %d, check failed %d, no reply %d, exception replies %d\n", sent, replies_, checkFailed_,
                 noReply_, exceptions_);
    if (!responseMs_.empty()) {
        std::sort(responseMs_.begin(), responseMs_.end());
        // The index (n - 1) / 2 gives the lower middle for an even count: of 4 sorted values, the
        // second.
        std::fprintf(err_, "response ms: min %.3f, p50 %.3f, max %.3f\n", responseMs_.front(), responseMs_[(responseMs_.size() - 1) / 2],
                     responseMs_.back());
    }
    std::fflush(err_);
}

}  // namespace Kestrion
