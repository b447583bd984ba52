#pragma once
// Inside TComm32: the time written bytes take on the wire, for a transmitter the device cannot
// see (Serial::TSerialDevice::TellsTransmitterEmpty false): the earliest moment the line can
// be free. Arithmetic on the times it is given, so that a test can give its own; the write
// thread's alone.
#include <algorithm>
#include <chrono>
#include <cstdint>

#include "platform/serial/Dcb.h"

namespace OrvaneComm32 {

class TWireTime {
public:
    using Clock = std::chrono::steady_clock;

    // One character's time at the control block's rate and framing, rounded up to the
    // nanosecond; 0 at rate 0.
    static constexpr std::chrono::nanoseconds Character(const Serial::DCB& dcb)
    {
        if (dcb.BaudRate == 0) return std::chrono::nanoseconds(0);
        const std::uint64_t bitNs = Serial::CharacterBits(dcb) * std::uint64_t{1'000'000'000};
        return std::chrono::nanoseconds((bitNs + dcb.BaudRate - 1) / dcb.BaudRate);
    }

    explicit TWireTime(std::chrono::nanoseconds character) : character_(character) {}

    // n bytes that the driver took at `at`: they go out after the bytes before them, and none
    // before `at`.
    void Written(std::uint32_t n, Clock::time_point at) { end_ = std::max(end_, at) + n * character_; }

    // When the last byte written has left the wire, plus one character.
    Clock::time_point LineFree() const { return end_ + character_; }

private:
    std::chrono::nanoseconds character_;
    Clock::time_point end_{};
};

}  // namespace OrvaneComm32
