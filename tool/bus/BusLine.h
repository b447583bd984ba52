#pragma once
// The shared line of orvane-bus, as a half-duplex RS-485 pair carries it: each member's
// transmitter puts the bytes it was given on the line one character time apart, starting when
// they were written or when its previous byte has gone; a byte reaches every other member when
// its last bit has gone. A byte that was on the line while another member's was is garbled (its
// bits inverted) for everyone, as when two drivers fight; noise flips single bits at a given
// rate. No clock, no I/O: the caller tells it when bytes were written and what time it is.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <random>
#include <vector>

namespace Kestrion {

class TBusLine {
public:
    using TClock = std::chrono::steady_clock;

    // One byte as it left the line.
    struct TDelivery {
        std::size_t From;    // the member that wrote it, 0 to members - 1
        std::uint8_t Byte;   // as the others receive it
        bool Collided;       // another member's byte was on the line at the same time
        bool Noisy;          // noise flipped at least one of its bits
    };

    // characterTime: one character on the line (start, data, parity and stop bits); bitErrorRate:
    // the chance, 0 to 1, that noise flips any one bit; seed: of the noise.
    TBusLine(std::size_t members, std::chrono::nanoseconds characterTime, double bitErrorRate, std::uint32_t seed);

    // Member `from` wrote these bytes at `at`; `at` never goes back in time.
    void Written(std::size_t from, const std::uint8_t* bytes, std::size_t count, TClock::time_point at);
    // Bytes of `member` written and not yet gone from the line.
    std::size_t Pending(std::size_t member) const { return transmitters_[member].size(); }
    // When the next byte will have left the line; none while the line is idle.
    std::optional<TClock::time_point> NextEnd() const;
    // The bytes that have left the line by `now`, in the order they did.
    std::vector<TDelivery> Take(TClock::time_point now);

private:
    struct TOnLine {
        std::uint8_t Byte;
        TClock::time_point Start, End;
        bool Collided;
    };

    std::uint8_t WithNoise(std::uint8_t byte);

    const TClock::duration characterTime_;
    std::vector<std::deque<TOnLine>> transmitters_;
    std::bernoulli_distribution bitFlips_;
    std::mt19937 noise_;
};

}  // namespace Kestrion
