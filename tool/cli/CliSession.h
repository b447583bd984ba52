#pragma once
// kestrion-cli's exchange: opens the port as the window does, sends the frame the given number of
// times and prints the log lines the window would add, on a console message loop; on request
// also a reading of each reply, its response time and a summary of the run.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "tool/common/ModbusFrame.h"
#include "tool/cli/CliOptions.h"
#include "comm/OvCommDevice.h"

namespace Kestrion {

using Rtl::TObject;
using Rtl::UnicodeString;

class TCliSession : public TObject {
public:
    TCliSession(const TCliOptions& options, std::FILE* out, std::FILE* err);
    ~TCliSession() override;

    // Exit status: 0 every request got a reply that passed its check, 1 a reply failed its check
    // or did not come, 2 the request holds no hexadecimal digit, the port does not open, or its
    // device goes away (the run ends at once), 3 (with Decode) every reply passed its check and
    // at least one was an exception reply.
    // stop, when set (by a signal handler, say), ends the sending after the current request.
    int Run(const std::atomic<bool>& stop);

private:
    using TClock = std::chrono::steady_clock;

    bool Open();
    // Delivers the component's messages until one reply has come or the time is up.
    void WaitForReply(int timeoutMs);
    void WaitUntil(long long deadlineMs, const std::atomic<bool>& stop);
    void CommNotify(TObject* Sender, int NotifyType);
    void Package(TObject* Sender, int NotifyType);
    void DeviceGone(TObject* Sender);
    void Print(std::FILE* stream, const UnicodeString& line);
    void PrintSummary(int sent);

    const TCliOptions options_;
    std::FILE* const out_;
    std::FILE* const err_;
    std::unique_ptr<OrvaneComm32::TOvCommDevice> device_;
    TBytes frame_;
    int expectedReplyLength_ = 0;
    bool replied_ = false;
    // When the request's last byte left for the line and when the reply's last byte came.
    TClock::time_point sentAt_{}, lastByteAt_{};
    bool sendDone_ = false;
    int replies_ = 0, checkFailed_ = 0, noReply_ = 0, exceptions_ = 0;
    std::vector<double> responseMs_;
    bool gone_ = false;
};

}  // namespace Kestrion
