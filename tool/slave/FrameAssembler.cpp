/*
 * Splits the bytes of a line into frames by timing. Arrived first lets Tick close the frame under
 * way if the silence has passed, then appends the new bytes to it. EndFrame moves a closed frame
 * into a ring of Slots finished frames, and Take hands out the oldest one. SilenceEnds tells the
 * caller when Tick is next worth calling.
 */
#include "tool/slave/FrameAssembler.h"

#include <algorithm>
#include <cstring>

namespace Kestrion {

void TFrameAssembler::Arrived(const std::uint8_t* bytes, std::size_t count, TClock::time_point at)
{
    if (count == 0) return;
    Tick(at);
    // Bytes past Capacity are dropped, but last_ still moves on, so they keep the frame open.
    const std::size_t fits = std::min(count, Capacity - current_.Length);
    if (fits > 0) current_.Arrivals.set(current_.Length);
    std::memcpy(current_.Bytes.data() + current_.Length, bytes, fits);
    current_.Length += fits;
    last_ = at;
}

void TFrameAssembler::Tick(TClock::time_point now)
{
    if (current_.Length > 0 && now - last_ >= silence_) EndFrame();
}

std::optional<TFrameAssembler::TClock::time_point> TFrameAssembler::SilenceEnds() const
{
    if (current_.Length == 0) return std::nullopt;
    return last_ + std::chrono::duration_cast<TClock::duration>(silence_);
}

std::size_t TFrameAssembler::Take(std::uint8_t* out, TArrivals& arrivals)
{
    if (waiting_ == 0) return 0;
    const TSlot& slot = done_[first_];
    std::memcpy(out, slot.Bytes.data(), slot.Length);
    arrivals = slot.Arrivals;
    first_ = (first_ + 1) % Slots;
    --waiting_;
    return slot.Length;
}

void TFrameAssembler::EndFrame()
{
    // With all eight slots full the new frame is lost and counted; otherwise it goes after the
    // waiting ones, e.g. first_ 6 and waiting_ 3 write slot 1.
    if (waiting_ == Slots) {
        ++dropped_;
    } else {
        done_[(first_ + waiting_) % Slots] = current_;
        ++waiting_;
    }
    current_.Length = 0;
    current_.Arrivals.reset();
}

}  // namespace Kestrion
