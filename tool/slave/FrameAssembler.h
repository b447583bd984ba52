#pragma once
// Cuts the bytes of a Modbus RTU line into frames by the time they arrived: a frame ends when
// the frame silence has passed since its last byte. Each frame keeps where its arrivals began,
// for parting frames that came too close by the program's clock. No clock, no thread, no
// allocation: the caller tells it when bytes arrived and what time it is.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "tool/slave/ModbusSlave.h"

namespace Kestrion {

class TFrameAssembler {
public:
    using TClock = std::chrono::steady_clock;
    // A request is at most a Modbus frame (256 bytes); twice that holds any run of bytes that
    // may still be one, and what is longer fails its check code anyway.
    static constexpr std::size_t Capacity = TArrivals().size();
    // Complete frames waiting to be taken; a frame that finds them all full is dropped.
    static constexpr std::size_t Slots = 8;

    explicit TFrameAssembler(std::chrono::nanoseconds silence) : silence_(silence) {}

    // Bytes that arrived at `at`: if the silence passed since the last byte, the frame under
    // way ends first and these begin the next. Bytes beyond Capacity are dropped.
    void Arrived(const std::uint8_t* bytes, std::size_t count, TClock::time_point at);
    // Ends the frame under way when the silence has passed since its last byte at `now`.
    void Tick(TClock::time_point now);
    // When the frame under way ends if no byte comes; none while no frame is under way.
    std::optional<TClock::time_point> SilenceEnds() const;
    // Copies the oldest complete frame to out (Capacity bytes) and where its arrivals began to
    // arrivals, and returns its length; 0 when none waits.
    std::size_t Take(std::uint8_t* out, TArrivals& arrivals);
    // Complete frames dropped because every slot was full.
    unsigned long Dropped() const { return dropped_; }

private:
    struct TSlot {
        std::array<std::uint8_t, Capacity> Bytes;
        std::size_t Length;
        TArrivals Arrivals;
    };

    void EndFrame();

    const std::chrono::nanoseconds silence_;
    TSlot current_{{}, 0, {}};
    TClock::time_point last_{};
    std::array<TSlot, Slots> done_{};
    std::size_t first_ = 0, waiting_ = 0;
    unsigned long dropped_ = 0;
};

}  // namespace Kestrion
