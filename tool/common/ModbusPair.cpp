/*
 * Pairs checked frames into bus events, with at most one request waiting at a time. Frame first
 * lets Tick settle a request whose time-out passed before the frame began. It then takes the frame
 * as a damaged reply, a reply to the waiting request, or a new request. Settle turns the waiting
 * request into an Exchange or NoReply event, joining the flags stored when it was asked with the
 * reply's, and clears it. Asked either reports a broadcast at once or makes the request the one
 * waiting.
 */
#include "tool/common/ModbusPair.h"

#include "tool/common/ModbusLengths.h"

namespace Kestrion {

namespace {

constexpr std::uint8_t kBroadcast = 0;

unsigned TimingFlags(const TTimedFrame& frame)
{
    return (frame.GapInside ? flagGapInside : 0u) | (frame.ShortSilence ? flagShortSilence : 0u);
}

// Shaped like a reply: of the length its own bytes give a reply, or of a function whose reply's
// length the rules here do not know.
bool ReplyShaped(const std::vector<std::uint8_t>& frame)
{
    const std::size_t length = ReplyLength(frame.data(), frame.size());
    // A function neither rule knows counts as reply-shaped, so an unknown function's answer to a
    // waiting request still settles it.
    return length == frame.size() || (length == 0 && RequestLength(frame.data(), frame.size()) == 0);
}

bool RequestShaped(const std::vector<std::uint8_t>& frame)
{
    return RequestLength(frame.data(), frame.size()) == frame.size();
}

}  // namespace

void TExchangePairer::Frame(const TTimedFrame& frame, std::vector<TBusEvent>& out)
{
    // Settling the timed-out request first keeps this frame from being paired with a request it
    // came too late for.
    Tick(frame.Start, out);
    const unsigned timing = TimingFlags(frame);
    const std::vector<std::uint8_t>& bytes = frame.Bytes;
    if (!frame.CheckHolds) {
        // From the address asked: taken for its damaged reply.
        if (waiting_ && !bytes.empty() && bytes[0] == waiting_->Request.Bytes[0]) Settle(&frame, timing | flagCheckFailed, out);
        else out.push_back({TBusEventKind::CheckFailed, {}, bytes, frame.Start, std::nullopt, timing});
        return;
    }
    if (waiting_) {
        const std::vector<std::uint8_t>& asked = waiting_->Request.Bytes;
        const bool sameFunction = bytes[1] == asked[1] || bytes[1] == (asked[1] | kExceptionFlag);
        if (sameFunction && ReplyShaped(bytes) && bytes[0] == asked[0]) {
            Settle(&frame, timing, out);
            return;
        }
        // Same function and reply-shaped but not from the address asked; a frame that also reads
        // as a request is left to the two-masters case below.
        if (sameFunction && ReplyShaped(bytes) && !RequestShaped(bytes)) {
            Settle(&frame, timing | flagWrongAddress, out);
            return;
        }
        // A request while another waits: that one gets no reply here, and someone else asks.
        Settle(nullptr, flagTwoMasters, out);
        Asked(frame, timing | flagTwoMasters, out);
        return;
    }
    // With nothing waiting, only a frame of known reply length that is not request-shaped is an
    // unasked reply: function 3 with 7 bytes and byte count 2 gives 5 + 2 = 7, while its request
    // length would be 8. Anything else is taken as a request.
    if (ReplyShaped(bytes) && !RequestShaped(bytes) && ReplyLength(bytes.data(), bytes.size()) != 0)
        out.push_back({TBusEventKind::UnaskedReply, {}, bytes, frame.Start, std::nullopt, timing});
    else
        Asked(frame, timing, out);
}

void TExchangePairer::Tick(TMonitorClock::time_point now, std::vector<TBusEvent>& out)
{
    // The test is strict, so a frame that begins exactly at the time-out still pairs with the
    // request.
    if (const auto ends = WaitEnds(); ends && now > *ends) Settle(nullptr, 0, out);
}

std::optional<TMonitorClock::time_point> TExchangePairer::WaitEnds() const
{
    if (!waiting_) return std::nullopt;
    // The time-out runs from the request's last byte, not its first.
    return waiting_->Request.End + std::chrono::duration_cast<TMonitorClock::duration>(timeout_);
}

void TExchangePairer::Asked(const TTimedFrame& request, unsigned flags, std::vector<TBusEvent>& out)
{
    if (request.Bytes[0] == kBroadcast) out.push_back({TBusEventKind::Broadcast, request.Bytes, {}, request.Start, std::nullopt, flags});
    else waiting_ = TWaiting{request, flags};
}

void TExchangePairer::Settle(const TTimedFrame* reply, unsigned flags, std::vector<TBusEvent>& out)
{
    const TTimedFrame& request = waiting_->Request;
    TBusEvent event{reply ? TBusEventKind::Exchange : TBusEventKind::NoReply, request.Bytes, {}, request.Start, std::nullopt,
                    waiting_->Flags | flags};
    if (reply) {
        event.Reply = reply->Bytes;
        // Measured last byte to last byte, so the reply's own transmission time is included.
        event.ResponseTime = reply->End - request.End;
    }
    out.push_back(std::move(event));
    // Cleared only after the event is built from it; every caller makes sure a request is waiting
    // before calling Settle.
    waiting_.reset();
}

}  // namespace Kestrion
