/*
 * Gathers one request's reply from bytes handed in with the times they came, and decides where it
 * ends. BytesCame stamps each arrival and Add then stores the bytes or counts them late.
 * BeforeRequest and Await open a wait, and Ended, TimedOut and NextLook drive it to its end.
 * lastByteAt_, lateInFlight_ and lateBytes_ carry late traffic from one request into the next.
 */
#include "tool/cli/ReplyGatherer.h"

#include <algorithm>

#include "tool/common/ModbusLengths.h"

namespace Kestrion {

void TReplyGatherer::BytesCame(TTime at)
{
    // A late reply stays in flight until a byte follows a full kSilence gap: bytes at 0 and 30 ms
    // keep it going, but a byte at 80 ms ends it.
    if (lateInFlight_ && at - lastByteAt_ >= kSilence) lateInFlight_ = false;
    lastByteAt_ = at;
}

void TReplyGatherer::Add(const std::uint8_t* bytes, std::size_t count)
{
    if (!awaiting_ || lateInFlight_) {
        lateBytes_ += count;
        return;
    }
    // A reply longer than the buffer fails its check anyway: what does not fit is dropped.
    const std::size_t fits = std::min(count, received_.size() - gathered_);
    std::copy_n(bytes, fits, received_.data() + gathered_);
    gathered_ += fits;
}

void TReplyGatherer::BeforeRequest(TTime now)
{
    lateInFlight_ = lateBytes_ > 0 && now - lastByteAt_ < kSilence;
}

void TReplyGatherer::Await(const TReplyRule& rule, TTime deadline)
{
    rule_ = rule;
    deadline_ = deadline;
    gathered_ = 0;
    awaiting_ = true;
}

std::size_t TReplyGatherer::Ended(TTime now)
{
    if (!awaiting_ || gathered_ == 0) return 0;
    // When KnownReplyEnd gives a nonzero end, any bytes past that end are counted late.
    std::size_t end = KnownReplyEnd(rule_.Function, rule_.KnownLength, received_.data(), gathered_);
    if (end != 0) lateBytes_ += gathered_ - end;  // another frame behind the reply
    else if (now - lastByteAt_ >= kSilence) end = std::min(gathered_, ReplyReadSize(rule_.ExpectedLength));
    // Once an end is told, later calls return 0 and further Adds count late.
    if (end != 0) awaiting_ = false;
    return end;
}

bool TReplyGatherer::TimedOut(TTime now) const
{
    // Once any byte has come, only Ended's silence rule can end the wait.
    return awaiting_ && gathered_ == 0 && now >= deadline_;
}

TReplyGatherer::TTime TReplyGatherer::NextLook() const
{
    return gathered_ > 0 ? lastByteAt_ + kSilence : deadline_;
}

void TReplyGatherer::StopWaiting()
{
    awaiting_ = false;
}

unsigned long TReplyGatherer::TakeLate()
{
    const unsigned long late = lateBytes_;
    lateBytes_ = 0;
    return late;
}

}  // namespace Kestrion
