#include "CliSession.h"

#include <chrono>

#include "platform/vcl/MessageQueue.h"

namespace Kestrion {

using OrvaneComm32::TOvCustomCommDevice;

namespace {

long long NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

TCliSession::TCliSession(const TCliOptions& options, std::FILE* out, std::FILE* err)
    : options_(options), out_(out), err_(err), device_(std::make_unique<OrvaneComm32::TOvCommDevice>(nullptr))
{
    device_->OnPackage = TCommNotifyEvent::Bind<&TCliSession::Package>(this);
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
    device.fSetBaud(static_cast<TOvCustomCommDevice::TBaudRate>(options_.BaudIndex));
    device.fSetParity(TOvCustomCommDevice::ptNoParity);
    device.fSetByteSize(8);
    device.fSetStopBits(TOvCustomCommDevice::sbOneStopBit);
    device.fSetFlCtrl(TOvCustomCommDevice::fcNone);
    try {
        device.fSetActive(true);
    } catch (const Exception& e) {
        Print(err_, e.Message);
        return false;
    }
    device.fSetPkgSz(kReceiveBufferSize);
    device.fSetPkgType(OrvaneComm32::cptFrameTimeout);
    device.fSetUsePackage(true);
    return true;
}

int TCliSession::Run()
{
    const auto data = RequestBytes(options_.Request);
    if (!data) {
        Print(err_, kMsgNoValidDigit);
        return 2;
    }
    const TBytes frame = FrameWithCrc(*data);
    expectedReplyLength_ = options_.Expect;
    if (expectedReplyLength_ == 0) {
        if (const auto derived = DerivedReplyLength(frame)) {
            expectedReplyLength_ = *derived;
        } else {
            Print(err_, kMsgFillExpectedBytes);
            expectedReplyLength_ = kReceiveBufferSize;
        }
    }
    if (!Open()) return 2;

    bool everyReplyCame = true;
    for (int i = 0; i < options_.Count && !gone_; ++i) {
        const long long sent = NowMs();
        Print(out_, SendLogLine(frame));
        replied_ = false;
        device_->WritePackage(frame.data(), frame.size());
        WaitForReply(static_cast<int>(options_.Timeout));
        if (gone_) break;
        if (!replied_) {
            everyReplyCame = false;
            std::fprintf(err_, "no reply within %u ms\n", options_.Timeout);
        }
        if (i + 1 < options_.Count) WaitUntil(sent + options_.Interval);
    }
    device_->fSetActive(false);
    if (gone_) {
        Print(err_, options_.Port + u": the device has gone away");
        return 2;
    }
    return everyReplyCame && !checkFailed_ ? 0 : 1;
}

void TCliSession::WaitForReply(int timeoutMs)
{
    const long long deadline = NowMs() + timeoutMs;
    auto queue = Vcl::TMessageQueue::ForCurrentThread();
    for (long long now = NowMs(); !replied_ && !gone_ && now < deadline; now = NowMs()) queue->Pump(static_cast<int>(deadline - now));
}

void TCliSession::WaitUntil(long long deadlineMs)
{
    auto queue = Vcl::TMessageQueue::ForCurrentThread();
    for (long long now = NowMs(); !gone_ && now < deadlineMs; now = NowMs()) queue->Pump(static_cast<int>(deadlineMs - now));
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
    replied_ = true;
    if (crc != 0) checkFailed_ = true;
}

}  // namespace Kestrion
