/*
 * Keeps one queue per member of the bytes it has written, each stamped with when it starts and
 * ends on the line. Written appends a member's bytes and marks every overlap with other members'
 * bytes still queued; NextEnd tells the caller when to wake next; Take pops the bytes whose end
 * has passed, earliest end first, and applies the collision inversion and then noise. Times passed
 * in must not go back, since start times and overlaps are worked out from them.
 */
#include "tool/bus/BusLine.h"

#include <algorithm>

namespace Kestrion {

namespace {

constexpr int kBitsPerByte = 8;
// What a receiver gets of a byte that another driver fought on the line: every bit changed.
constexpr std::uint8_t kGarbled = 0xFF;

}  // namespace

TBusLine::TBusLine(std::size_t members, std::chrono::nanoseconds characterTime, double bitErrorRate, std::uint32_t seed)
    : characterTime_(std::chrono::duration_cast<TClock::duration>(characterTime)),
      transmitters_(members),
      bitFlips_(bitErrorRate),
      noise_(seed)
{
}

void TBusLine::Written(std::size_t from, const std::uint8_t* bytes, std::size_t count, TClock::time_point at)
{
    auto& own = transmitters_[from];
    for (std::size_t i = 0; i < count; ++i) {
        // A byte starts when it was written, or when the member's previous byte ends if that is
        // later: written at 10 ms behind a byte ending at 11 ms, with a 1 ms character time, it
        // spans 11 to 12 ms.
        const TClock::time_point start = own.empty() ? at : std::max(at, own.back().End);
        TOnLine byte{bytes[i], start, start + characterTime_, false};
        // Every byte still on the line began no later than this one, so these are all it can meet.
        for (std::size_t other = 0; other < transmitters_.size(); ++other) {
            if (other == from) continue;
            for (TOnLine& theirs : transmitters_[other]) {
                // Half-open spans: bytes that only touch end to start do not collide; both sides
                // are marked, so both are garbled.
                if (theirs.Start < byte.End && byte.Start < theirs.End) theirs.Collided = byte.Collided = true;
            }
        }
        own.push_back(byte);
    }
}

std::optional<TBusLine::TClock::time_point> TBusLine::NextEnd() const
{
    std::optional<TClock::time_point> next;
    for (const auto& own : transmitters_) {
        // Each queue is in end order, so its front is its earliest byte.
        if (!own.empty() && (!next || own.front().End < *next)) next = own.front().End;
    }
    return next;
}

std::vector<TBusLine::TDelivery> TBusLine::Take(TClock::time_point now)
{
    std::vector<TDelivery> gone;
    for (;;) {
        std::size_t first = transmitters_.size();
        for (std::size_t m = 0; m < transmitters_.size(); ++m) {
            const auto& own = transmitters_[m];
            // The comparison is strict, so equal ends go to the lower member index.
            if (!own.empty() && own.front().End <= now && (first == transmitters_.size() || own.front().End < transmitters_[first].front().End))
                first = m;
        }
        if (first == transmitters_.size()) return gone;
        const TOnLine byte = transmitters_[first].front();
        transmitters_[first].pop_front();
        // The collision inversion comes before noise, so Noisy is judged against the inverted
        // byte.
        const std::uint8_t sent = byte.Collided ? static_cast<std::uint8_t>(byte.Byte ^ kGarbled) : byte.Byte;
        const std::uint8_t received = WithNoise(sent);
        gone.push_back({first, received, byte.Collided, received != sent});
    }
}

std::uint8_t TBusLine::WithNoise(std::uint8_t byte)
{
    // A zero rate draws nothing, so the generator's sequence is left untouched.
    if (bitFlips_.p() == 0) return byte;
    for (int bit = 0; bit < kBitsPerByte; ++bit) {
        if (bitFlips_(noise_)) byte ^= static_cast<std::uint8_t>(1u << bit);
    }
    return byte;
}

}  // namespace Kestrion
