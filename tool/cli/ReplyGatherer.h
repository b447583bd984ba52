#pragma once
// Where kestrion-cli's reply ends, decided from the bytes and the times they came, with no clock
// and no I/O of its own: a reply whose length is known ends as soon as that many bytes have come
// and their check code holds; any other ends after the window's 50 ms without a byte, cut to the
// expected length. Bytes that come while no request waits, or after a reply has ended, are late
// and counted; so are those of a late reply still coming when the request went, until its silence.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "tool/common/ModbusFrame.h"

namespace Kestrion {

// What tells the end of a request's reply.
struct TReplyRule {
    // The request's function code.
    std::uint8_t Function = 0;
    // The reply's length when the request's function code tells it; 0 when it does not.
    std::size_t KnownLength = 0;
    // The length a reply ended by the silence is cut to (ReplyReadSize's rule).
    int ExpectedLength = 0;
};

class TReplyGatherer {
public:
    using TTime = std::chrono::steady_clock::time_point;

    // The window's rule for a reply whose length is not known: it ends after this long without a byte.
    static constexpr std::chrono::milliseconds kSilence{50};

    // Bytes came at `at`; they are handed over by Add once read. Ends a late reply still in
    // flight when the line had been silent for kSilence before them.
    void BytesCame(TTime at);
    // Read bytes: into the reply under way, or counted late when no request waits for them or a
    // late reply is still in flight. What does not fit into the reply's buffer is dropped.
    void Add(const std::uint8_t* bytes, std::size_t count);
    // Before a request goes at `now`: late bytes counted since they were last taken and a byte
    // within kSilence of now mean a late reply is still in flight.
    void BeforeRequest(TTime now);
    // The request went and its reply, under `rule`, is awaited from nothing; a reply that has
    // not begun by `deadline` does not come.
    void Await(const TReplyRule& rule, TTime deadline);
    // The length of the awaited reply once it has ended by `now`, told once (the wait is then
    // over): at its known length, what follows it being late, or after kSilence cut to the
    // expected length; 0 while it has not ended or when no reply is awaited.
    std::size_t Ended(TTime now);
    // Whether the awaited reply's time has run out at `now` with no byte of it come.
    bool TimedOut(TTime now) const;
    // When the wait should next ask: the silence's end once bytes have come, the deadline before.
    TTime NextLook() const;
    // The wait is over without a reply: what comes from now on is late.
    void StopWaiting();
    // The bytes gathered; the first Ended() of them are the reply.
    const std::uint8_t* Reply() const { return received_.data(); }
    // When the last byte came.
    TTime LastByteAt() const { return lastByteAt_; }
    // The late bytes counted since this was last asked; the count starts again from 0.
    unsigned long TakeLate();

private:
    TReplyRule rule_;
    TTime deadline_{};
    std::array<std::uint8_t, kReceiveBufferSize> received_{};
    std::size_t gathered_ = 0;
    // A request is under way and its reply has not ended.
    bool awaiting_ = false;
    // Bytes of a late reply may still come, until the silence after lastByteAt_.
    bool lateInFlight_ = false;
    unsigned long lateBytes_ = 0;
    TTime lastByteAt_{};
};

}  // namespace Kestrion
