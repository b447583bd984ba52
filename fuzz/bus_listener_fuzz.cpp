// The listener's frame splitter and pairer (kestrion-monitor), on any bytes at any times. The
// input is a sequence of reads: a byte of delay (in tenths of a millisecond; 255: a silence the
// listener saw, which calls Tick), a byte of count, then that many bytes of the line.
//
// Checked on every input:
// - the frames hold exactly the bytes read, in order: nothing lost, nothing made up;
// - a frame whose check holds is 4 to 256 bytes long and its check code holds; no frame is empty;
// - a frame begins no later than it ends, and no earlier than the frame before it began;
// - an exchange has a request and a reply, and a response time of no less than nothing;
//   a request without reply has no reply.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tool/common/ModbusCrc.h"
#include "tool/common/ModbusPair.h"
#include "tool/common/ModbusSplit.h"

namespace {

using namespace Kestrion;

void Check(bool condition)
{
    if (!condition) std::abort();
}

constexpr std::uint8_t kSilenceSeen = 255;
const TSplitTimes kTimes{std::chrono::microseconds(1042), std::chrono::microseconds(1563), std::chrono::microseconds(3646),
                         std::chrono::microseconds(1000)};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TFrameSplitter splitter(kTimes);
    TExchangePairer pairer(std::chrono::milliseconds(100));
    std::vector<TTimedFrame> frames;
    std::vector<TBusEvent> events;
    std::vector<std::uint8_t> read;
    TMonitorClock::time_point now{};
    for (std::size_t at = 0; at + 2 <= size;) {
        const std::uint8_t delay = data[at], count = data[at + 1];
        at += 2;
        if (delay == kSilenceSeen) {
            now += std::chrono::milliseconds(10);
            splitter.Tick(now, frames);
            continue;
        }
        now += std::chrono::microseconds(100) * delay;
        const std::size_t n = std::min<std::size_t>(count, size - at);
        splitter.Arrived(data + at, n, now, frames);
        read.insert(read.end(), data + at, data + at + n);
        at += n;
    }
    splitter.Tick(now + std::chrono::seconds(1), frames);

    std::vector<std::uint8_t> framed;
    const TTimedFrame* previous = nullptr;
    for (const TTimedFrame& f : frames) {
        Check(!f.Bytes.empty() && f.Start <= f.End);
        if (previous) Check(f.Start >= previous->Start);
        if (f.CheckHolds) Check(f.Bytes.size() >= 4 && f.Bytes.size() <= 256 && ModbusCrc16(f.Bytes.data(), f.Bytes.size()) == 0);
        framed.insert(framed.end(), f.Bytes.begin(), f.Bytes.end());
        pairer.Frame(f, events);
        previous = &f;
    }
    Check(framed == read);
    pairer.Tick(now + std::chrono::seconds(2), events);
    Check(!pairer.WaitEnds());
    for (const TBusEvent& e : events) {
        if (e.Kind == TBusEventKind::Exchange) Check(!e.Request.empty() && !e.Reply.empty() && e.ResponseTime && e.ResponseTime->count() >= 0);
        if (e.Kind == TBusEventKind::NoReply) Check(!e.Request.empty() && e.Reply.empty());
    }
    return 0;
}
