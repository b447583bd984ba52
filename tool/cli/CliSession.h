#pragma once
// kestrion-cli's exchange: opens the port with the window's settings, sends the frame the given
// number of times and prints the log lines the window would add, on a console message loop; on
// request also a reading of each reply, its response time and a summary of the run. It gathers
// each reply from the engine's bytes itself, with the times they came, and TReplyGatherer tells
// where the reply ends.
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "tool/common/ModbusFrame.h"
#include "tool/cli/CliOptions.h"
#include "tool/cli/ReplyGatherer.h"
#include "comm/OvCommDevice.h"
#include "platform/rtl/Event.h"

namespace Kestrion {

using Rtl::TObject;
using Rtl::UnicodeString;

class TCliSession : public TObject {
public:
    TCliSession(const TCliOptions& options, std::FILE* out, std::FILE* err);
    ~TCliSession() override;

    // Exit status: 0 every request got a reply that passed its check (a broadcast counts as
    // sent, with no reply to wait for), 1 a reply failed its check or did not come, 2 the
    // request holds no hexadecimal digit, the port does not open, or its device goes away (the
    // run ends at once, with its summary), 3 (with Decode) every reply passed its check and at
    // least one was an exception reply.
    // stop, when set (by a signal handler, say), ends the run at once between requests and after
    // the reply or the time-out of a request under way; the summary is printed all the same.
    int Run(Rtl::TEvent& stop);

private:
    using TClock = std::chrono::steady_clock;

    // The frame and the reply length; false when the request holds no hexadecimal digit.
    bool Prepare();
    bool Open(const TLineSettings& line);
    // --scan: asks every address at every line setting and prints who answered.
    int Scan(Rtl::TEvent& stop);
    // The table of the answers found, on out.
    struct TScanAnswer {
        unsigned Address;
        TLineSettings Line;
        TBytes Reply;
        double Ms;
    };
    void PrintScanTable(const std::vector<TScanAnswer>& answers);
    // One request: drops what came late, sends, then waits for the reply, or for the
    // turnaround delay after a broadcast. stop ends only the turnaround wait.
    void Exchange(const Rtl::TEvent& stop);
    // Delivers what is waiting and drops what has come: no request waits for it. A late reply
    // still coming when the request goes (a byte within the silence) is dropped as it comes,
    // until the silence.
    void DropLate();
    // Waits until the line has been silent for 3.5 characters since the last byte received, as a
    // master leaves it before its next request.
    void AwaitFrameSilence(const TLineSettings& line, const Rtl::TEvent& stop);
    void ReportLate();
    // Delivers the component's messages until the reply has come or the time is up; a reply
    // begun within the time has until its silence. Then no reply is awaited.
    void WaitForReply(int timeoutMs);
    // Delivers the component's messages until the deadline, stop or the device's going.
    void WaitUntil(TClock::time_point deadline, const Rtl::TEvent& stop);
    void CommNotify(TObject* Sender, int NotifyType);
    // Hands what the engine holds to the gatherer: into the reply under way, or late.
    void Receive();
    // The first count bytes gathered are the reply.
    void TakeReply(std::size_t count);
    void DeviceGone(TObject* Sender);
    void Print(std::FILE* stream, const UnicodeString& line);
    void PrintSummary(int sent);

    const TCliOptions options_;
    std::FILE* const out_;
    std::FILE* const err_;
    std::unique_ptr<OrvaneComm32::TOvCommDevice> device_;
    TBytes frame_;
    // The reply's known length (from the request's function code, none with --expect) and the
    // length a reply ended by the silence is cut to.
    TReplyRule reply_;
    TReplyGatherer gatherer_;
    bool replied_ = false;
    // When the request's last byte left for the line.
    TClock::time_point sentAt_{};
    bool sendDone_ = false;
    int replies_ = 0, checkFailed_ = 0, noReply_ = 0, exceptions_ = 0;
    std::vector<double> responseMs_;
    bool gone_ = false;
    // Scanning: a reply is kept (its length and response time) instead of printed.
    bool scanning_ = false;
    std::size_t scanReplyLength_ = 0;
    double scanResponseMs_ = 0;
};

}  // namespace Kestrion
