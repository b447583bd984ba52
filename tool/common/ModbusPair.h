#pragma once
// Pairing the frames a listener heard on a Modbus RTU line into exchanges: each reply with the
// request it answers (same address and function, within the response time-out), and what is
// wrong on the line: a request without reply, a reply without request, a reply from another
// address, two masters, a frame whose check code fails, and the framing faults the splitter
// found. No clock, no I/O: the caller hands the frames in order and tells what time it is.
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "tool/common/ModbusSplit.h"

namespace Kestrion {

enum class TBusEventKind {
    Exchange,        // a request and its reply
    Broadcast,       // a request to address 0: no reply is due
    NoReply,         // a request whose time-out passed without a reply
    UnaskedReply,    // a frame shaped like a reply, with no request waiting for it
    CheckFailed,     // bytes whose check code fails, not taken for a reply
};

// What is wrong, as bits of TBusEvent::Flags.
enum TBusFlag : unsigned {
    flagCheckFailed = 1u << 0,   // the reply's check code fails
    flagWrongAddress = 1u << 1,  // the reply came from another address than the one asked
    flagTwoMasters = 1u << 2,    // a request came while another still waited for its reply
    flagGapInside = 1u << 3,     // a gap longer than t1.5 inside the request or the reply
    flagShortSilence = 1u << 4,  // the request or the reply began sooner than t3.5 after the frame before
};

struct TBusEvent {
    TBusEventKind Kind;
    std::vector<std::uint8_t> Request;  // empty for UnaskedReply and CheckFailed
    std::vector<std::uint8_t> Reply;    // the reply, or the frame of UnaskedReply and CheckFailed
    TMonitorClock::time_point Time;     // when its first frame began
    // Exchange: from the request's last byte to the reply's last byte.
    std::optional<std::chrono::nanoseconds> ResponseTime;
    unsigned Flags = 0;
};

class TExchangePairer {
public:
    explicit TExchangePairer(std::chrono::nanoseconds responseTimeout) : timeout_(responseTimeout) {}

    // The next frame heard; what it completes or settles is appended to out.
    void Frame(const TTimedFrame& frame, std::vector<TBusEvent>& out);
    // Settles a request whose time-out has passed by now.
    void Tick(TMonitorClock::time_point now, std::vector<TBusEvent>& out);
    // When the request waiting times out; none while none waits.
    std::optional<TMonitorClock::time_point> WaitEnds() const;

private:
    struct TWaiting {
        TTimedFrame Request;
        unsigned Flags;
    };

    void Asked(const TTimedFrame& request, unsigned flags, std::vector<TBusEvent>& out);
    void Settle(const TTimedFrame* reply, unsigned flags, std::vector<TBusEvent>& out);

    const std::chrono::nanoseconds timeout_;
    std::optional<TWaiting> waiting_;
};

}  // namespace Kestrion
