#include "tool/cli/CliSession.h"

#include <algorithm>

#include "platform/vcl/MessageQueue.h"
#include "tool/common/ModbusDecode.h"

using Rtl::Exception;
using Rtl::TCommNotifyEvent;
using Rtl::TNotifyEvent;
using Rtl::TObject;
using Rtl::UnicodeString;

namespace Kestrion {

using OrvaneComm32::TOvCustomCommDevice;

namespace {

constexpr std::uint8_t kExceptionFlag = 0x80;

long long NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

TCliSession::TCliSession(const TCliOptions& options, std::FILE* out, std::FILE* err)
    : options_(options), out_(out), err_(err), device_(std::make_unique<OrvaneComm32::TOvCommDevice>(nullptr))
{
    device_->OnPackage = TCommNotifyEvent::Bind<&TCliSession::Package>(this);
    device_->OnCommNotify = TCommNotifyEvent::Bind<&TCliSession::CommNotify>(this);
    device_->OnDeviceGone = TNotifyEvent::Bind<&TCliSession::DeviceGone>(this);
    device_->fSetNotifyGone(true);
}

TCliSession::~TCliSession() = default;

void TCliSession::Print(std::FILE* stream, const UnicodeString& line)
{
    std::fprintf(stream, "%s\n", Rtl::ToUtf8(line).c_str());
    std::fflush(stream);
}

bool TCliSession::Open()
{
    TOvCustomCommDevice& device = *device_;
    device.fSetPort(0);
    device.fSetPortName(options_.Port);
    device.Engine()->fSetBaud(options_.Line.Baud);  // any rate, not only the window's list
    device.fSetParity(static_cast<TOvCustomCommDevice::TParity>(options_.Line.Parity));
    device.fSetByteSize(options_.Line.DataBits);
    device.fSetStopBits(static_cast<TOvCustomCommDevice::TStopBits>(options_.Line.StopBits));
    device.fSetFlCtrl(TOvCustomCommDevice::fcNone);
    device.fSetRs485(options_.Line.Rs485);
    device.fSetRs485DelayBefore(options_.Line.Rs485DelayBefore);
    device.fSetRs485DelayAfter(options_.Line.Rs485DelayAfter);
    device.fSetLowLatency(options_.Line.LowLatency);
    try {
        device.fSetActive(true);
    } catch (const OrvaneComm32::EComm32Error& e) {
        Print(err_, e.Message);
        if (e.ErrorCode == OrvaneComm32::ecSetCommState)
            std::fprintf(err_, "the port does not take the line settings %s\n", LineText(options_.Line).c_str());
        return false;
    } catch (const Exception& e) {
        Print(err_, e.Message);
        return false;
    }
    // What low latency could not do does not stop the run.
    if (const UnicodeString& note = device.Engine()->LowLatencyNote(); !note.empty()) Print(err_, u"kestrion-cli: " + note);
    device.fSetPkgSz(kReceiveBufferSize);
    device.fSetPkgType(OrvaneComm32::cptFrameTimeout);
    device.fSetUsePackage(true);
    return true;
}

int TCliSession::Run(const std::atomic<bool>& stop)
{
    const auto data = RequestBytes(options_.Request);
    if (!data) {
        Print(err_, kMsgNoValidDigit);
        return 2;
    }
    frame_ = FrameWithCrc(*data);
    expectedReplyLength_ = options_.Expect;
    if (expectedReplyLength_ == 0) {
        if (const auto derived = DerivedReplyLength(frame_)) {
            expectedReplyLength_ = *derived;
        } else {
            Print(err_, kMsgFillExpectedBytes);
            expectedReplyLength_ = kReceiveBufferSize;
        }
    }
    if (!Open()) return 2;

    int sent = 0;
    for (; (options_.Count == 0 || sent < options_.Count) && !stop.load() && !gone_; ++sent) {
        const long long startMs = NowMs();
        Print(out_, SendLogLine(frame_));
        replied_ = false;
        sendDone_ = false;
        sentAt_ = TClock::now();
        device_->WritePackage(frame_.data(), frame_.size());
        WaitForReply(static_cast<int>(options_.Timeout));
        if (gone_) break;
        if (!replied_) {
            ++noReply_;
            std::fprintf(err_, "no reply within %u ms\n", options_.Timeout);
        }
        if (options_.Count == 0 || sent + 1 < options_.Count) WaitUntil(startMs + options_.Interval, stop);
    }
    device_->fSetActive(false);
    if (gone_) {
        Print(err_, options_.Port + u": the device has gone away");
        return 2;
    }
    if (options_.Count != 1) PrintSummary(sent);
    if (noReply_ > 0 || checkFailed_ > 0) return 1;
    return options_.Decode && exceptions_ > 0 ? 3 : 0;
}

void TCliSession::WaitForReply(int timeoutMs)
{
    const long long deadline = NowMs() + timeoutMs;
    auto queue = Vcl::TMessageQueue::ForCurrentThread();
    for (long long now = NowMs(); !replied_ && !gone_ && now < deadline; now = NowMs())
        queue->Pump(static_cast<int>(deadline - now));
}

void TCliSession::WaitUntil(long long deadlineMs, const std::atomic<bool>& stop)
{
    auto queue = Vcl::TMessageQueue::ForCurrentThread();
    for (long long now = NowMs(); now < deadlineMs && !stop.load() && !gone_; now = NowMs())
        queue->Pump(static_cast<int>(deadlineMs - now));
}

void TCliSession::CommNotify(TObject*, int NotifyType)
{
    // Delivered on this thread, which sleeps in the message pump while it waits, so the time
    // taken here is the event's within the pump's wake-up.
    // A transmitter-empty event that comes after the reply's first bytes (a driver may report
    // it late) no longer tells when the request left: the write's own time stands then.
    const TClock::time_point now = TClock::now();
    if ((NotifyType & OrvaneComm32::EV_TXEMPTY) && !sendDone_) sentAt_ = now;
    if (NotifyType & (OrvaneComm32::EV_TXEMPTY | OrvaneComm32::EV_RXCHAR)) sendDone_ = true;
    if (NotifyType & OrvaneComm32::EV_RXCHAR) lastByteAt_ = now;
}

void TCliSession::DeviceGone(TObject*)
{
    gone_ = true;
}

void TCliSession::Package(TObject*, int NotifyType)
{
    if (NotifyType != 1) return;
    std::uint8_t buffer[kReceiveBufferSize];
    const auto count = device_->ReadPackage(buffer, ReplyReadSize(expectedReplyLength_));
    if (count == 0) return;
    const std::uint16_t crc = Crc16(buffer, count);
    Print(out_, ReceiveLogLine(buffer, count, crc));
    const double ms = std::chrono::duration<double, std::milli>(lastByteAt_ - sentAt_).count();
    if (options_.Decode)
        std::fprintf(out_, "   %s\n", DecodeReply(frame_.data(), frame_.size(), buffer, count, options_.Format).c_str());
    if (options_.Timing) std::fprintf(out_, "   %.3f ms\n", ms);
    std::fflush(out_);
    ++replies_;
    responseMs_.push_back(ms);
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
        std::fprintf(err_, "response ms: min %.3f, p50 %.3f, max %.3f\n", responseMs_.front(), responseMs_[(responseMs_.size() - 1) / 2],
                     responseMs_.back());
    }
    std::fflush(err_);
}

}  // namespace Kestrion
