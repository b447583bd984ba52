// kestrion-cli --scan: the session's scan of addresses and line settings.
#include <unistd.h>

#include <cmath>

#include "platform/vcl/MessageQueue.h"
#include "tool/cli/CliSession.h"
#include "tool/cli/StopSignal.h"
#include "tool/common/ModbusDecode.h"
#include "tool/common/ModbusLengths.h"

namespace Kestrion {

namespace {

// The turnaround until a slave has answered, and how much more than the first answer's
// response time the later addresses are given.
constexpr std::chrono::milliseconds kFirstTurnaround{100};
// A first answer after 4.2 ms sets the turnaround to 8.4 ms for every probe that follows.
constexpr int kTurnaroundMargin = 2;

// The harmless request to address: read holding register 0, report server id, or read the
// basic device identification.
TBytes Probe(unsigned address, std::uint8_t function)
{
    // The narrowing is harmless for addresses from 1 to 247, the only values the parser allows.
    const auto a = static_cast<std::uint8_t>(address);
    switch (function) {
    case 17: return FrameWithCrc({a, 0x11});
    case 43: return FrameWithCrc({a, 0x2B, 0x0E, 0x01, 0x00});
    // Any function code other than 17 or 43 gets this register read. The parser never passes one.
    default: return FrameWithCrc({a, 0x03, 0x00, 0x00, 0x00, 0x01});
    }
}

// How long an address that does not answer holds the scan: the request on the line, the frame
// silence and the turnaround.
std::chrono::nanoseconds SilentAddressTime(const TLineSettings& line, std::size_t requestLength, std::chrono::nanoseconds turnaround)
{
    // The time a silent address costs is also the whole wait given to each probe.
    return CharactersTime(line, static_cast<double>(requestLength)) + FrameSilence(line) + turnaround;
}

}  // namespace

// Opens the port once for each line setting and probes each address on it. Replies are kept for
// the table rather than printed. Returns 2 when a port does not open or the device goes away, 0
// when any slave answered, and 1 otherwise.
int TCliSession::Scan(Rtl::TEvent& stop)
{
    const TStopWake wake(stop);
    scanning_ = true;
    std::chrono::nanoseconds turnaround = options_.TurnaroundGiven ? std::chrono::milliseconds(options_.Turnaround) : kFirstTurnaround;
    bool turnaroundKnown = options_.TurnaroundGiven;
    const std::size_t probeLength = Probe(1, options_.ScanFunction).size();
    // The estimate uses the starting turnaround, so once a slave answers and the turnaround
    // shrinks, the real time can be less.
    std::chrono::nanoseconds most{0};
    for (const TLineSettings& line : options_.ScanLines)
        most += SilentAddressTime(line, probeLength, turnaround) * static_cast<long>(options_.ScanAddresses.size());
    std::fprintf(err_, "kestrion-cli: scanning %zu addresses at %zu line settings, %.0f ms for each that is silent: at most %.1f s%s\n",
                 options_.ScanAddresses.size(), options_.ScanLines.size(),
                 std::chrono::duration<double, std::milli>(SilentAddressTime(options_.ScanLines.front(), probeLength, turnaround)).count(),
                 std::chrono::duration<double>(most).count(), turnaroundKnown ? "" : " (less once a slave has answered)");
    std::fflush(err_);
    // Progress uses carriage returns, so it is written only when stderr is a terminal.
    const bool progress = isatty(fileno(err_)) == 1;
    std::vector<TScanAnswer> answers;
    for (const TLineSettings& line : options_.ScanLines) {
        if (stop.IsSet() || gone_) break;
        // A port that does not open ends the scan with no table.
        if (!Open(line)) return 2;
        for (const unsigned address : options_.ScanAddresses) {
            if (stop.IsSet() || gone_) break;
            if (progress) std::fprintf(err_, "\r%s: address %u of %u ", LineText(line).c_str(), address, options_.ScanAddresses.back());
            AwaitFrameSilence(line, stop);
            frame_ = Probe(address, options_.ScanFunction);
            const auto derived = DerivedReplyLength(frame_);
            reply_.Function = frame_[1];
            // FC 17 and 43 replies keep KnownLength at 0, so they end by silence and are cut at
            // the derived length, or at the buffer size when there is none. Only FC 3 replies end
            // at their known length.
            reply_.ExpectedLength = derived ? *derived : kReceiveBufferSize;
            reply_.KnownLength = derived && options_.ScanFunction == 3 ? static_cast<std::size_t>(*derived) : 0;
            // Runs after the new frame and rule are set, so late bytes are dropped against this
            // probe.
            DropLate();
            replied_ = false;
            sendDone_ = false;
            sentAt_ = TClock::now();
            device_->Write(frame_.data(), static_cast<long>(frame_.size()));
            // Rounded up to whole milliseconds, so the wait never falls short of the probe's
            // silent time.
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(SilentAddressTime(line, frame_.size(), turnaround));
            WaitForReply(static_cast<int>(wait.count()));
            if (!replied_) continue;
            // A copy of the bytes TakeReply marked, taken together with its response time for the
            // table.
            answers.push_back({address, line, TBytes(gatherer_.Reply(), gatherer_.Reply() + scanReplyLength_),
                               scanResponseMs_});
            // Only the first answer sets the turnaround, and the new value applies to all later
            // addresses and line settings.
            if (!turnaroundKnown) {
                turnaround = std::chrono::duration_cast<std::chrono::nanoseconds>(
                    std::chrono::duration<double, std::milli>(kTurnaroundMargin * scanResponseMs_));
                turnaroundKnown = true;
            }
        }
        // Delivers pending notifications before the port closes for the next setting.
        Vcl::TMessageQueue::ForCurrentThread()->ProcessMessages();
        device_->fSetActive(false);
    }
    // Clears the progress line so that the messages after it start clean.
    if (progress) std::fprintf(err_, "\r\033[K");
    if (stop.IsSet()) std::fprintf(err_, "kestrion-cli: scan stopped; the table so far\n");
    ReportLate();
    PrintScanTable(answers);
    // The table is printed first, so what was found survives the device going away.
    if (gone_) {
        Print(err_, options_.Port + u": the device has gone away");
        return 2;
    }
    return answers.empty() ? 1 : 0;
}

void TCliSession::PrintScanTable(const std::vector<TScanAnswer>& answers)
{
    std::fprintf(out_, "address  line              response ms  answer\n");
    for (const TScanAnswer& a : answers) {
        const std::uint8_t* reply = a.Reply.data();
        const std::size_t n = a.Reply.size();
        std::string answer;
        // The CRC-16 over a whole frame, check code included, is 0 when the frame is intact. Any
        // other result is shown raw.
        if (Crc16(reply, n) != 0) answer = "check failed: " + HexBytes(reply, n);
        else if (n >= 3 && (reply[1] & kExceptionFlag)) answer = "exception " + HexBytes(reply + 2, 1) + ": " + std::string(ExceptionName(reply[2]));
        else answer = "reply " + HexBytes(reply, n);
        std::fprintf(out_, "%7u  %-16s  %11.3f  %s\n", a.Address, LineText(a.Line).c_str(), a.Ms, answer.c_str());
    }
    std::fprintf(err_, "kestrion-cli: %zu answered\n", answers.size());
    std::fflush(out_);
    std::fflush(err_);
}

}  // namespace Kestrion
