#pragma once
// The line settings both companions take on their command line (--baud, --parity, --data-bits,
// --stop-bits, and the line modes --rs485, --rs485-delays, --low-latency), their names, and the
// silences that the Modbus RTU framing rules derive from them.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "tool/common/OptionReader.h"
#include "tool/common/SystemHelp.h"

namespace Kestrion {

// In the engine's own values (its Parity and StopBits codes).
struct TLineSettings {
    unsigned long Baud = 9600;
    std::uint8_t Parity = 0;    // 0 none, 1 odd, 2 even, 3 mark, 4 space
    std::uint8_t DataBits = 8;  // 7 or 8
    std::uint8_t StopBits = 0;  // 0 one, 2 two
    bool Rs485 = false;          // RS-485 direction control (RTS up while sending)
    unsigned Rs485DelayBefore = 0, Rs485DelayAfter = 0;  // ms, 0 to kMaxRs485Delay
    bool LowLatency = false;     // the driver's low latency and a 1 ms latency timer
};

constexpr unsigned kMaxRs485Delay = 100;

// Ids of the options in an option table; a program's own ids stay below these.
enum TLineOption {
    optLineBaud = 100, optLineParity, optLineDataBits, optLineStopBits, optLineRs485, optLineRs485Delays,
    optLineLowLatency
};

// One of the options, for a program's table, with its help text (the line modes' as this
// system has them); with shortForm, --baud may also be given as -b.
inline TOptionSpec LineOptionSpec(TLineOption option, bool shortForm)
{
    switch (option) {
    case optLineBaud:
        return {option, "--baud", shortForm ? "-b" : "", "N",
                "line speed in bits per second, any rate the line takes (default 9600)"};
    case optLineParity: return {option, "--parity", "", "P", "none (default), even, odd, mark or space"};
    case optLineDataBits: return {option, "--data-bits", "", "N", "7 or 8 (default)"};
    case optLineStopBits: return {option, "--stop-bits", "", "N", "1 (default) or 2"};
    case optLineRs485:
        return {option, "--rs485", "", "", kRs485Help};
    case optLineRs485Delays:
        return {option, "--rs485-delays", "", "BEFORE,AFTER",
                "with --rs485 (which it implies): ms that RTS is up before the first\n"
                "bit and after the last, 0 to 100 each (default 0,0)"};
    case optLineLowLatency:
        return {option, "--low-latency", "", "", kLowLatencyHelp};
    }
    return {};
}

// The port both companions open: --port NAME, and --device NAME, the same option under its
// other name (kestrion-slave's first). id is the program's own id for both.
inline TOptionSpec PortOptionSpec(int id)
{
    return {id, "--port", "", "NAME", kPortNameHelp};
}
constexpr TOptionSpec PortOtherNameSpec(int id)
{
    return {id, "--device", "", "NAME", "the same as --port"};
}

// Takes the value of one of the options (empty for a switch) into settings; returns the fault's text, or an
// empty text.
std::string ReadLineOption(TLineOption option, std::string_view value, TLineSettings& settings);

// "9600 baud 8N1" style: the rate, data bits, parity letter (N, O, E, M, S) and stop bits.
std::string LineText(const TLineSettings& settings);

// The bits one character takes on the line: start bit, data bits, parity bit, stop bits.
unsigned CharacterBits(const TLineSettings& settings);

// The time that many characters take on the line.
std::chrono::nanoseconds CharactersTime(const TLineSettings& settings, double characters);

// The silence that ends a frame: 3.5 character times, and 1750 us above 19200 baud, where the
// rules fix it.
std::chrono::nanoseconds FrameSilence(const TLineSettings& settings);
// The longest gap allowed inside a frame: 1.5 character times, and 750 us above 19200 baud.
std::chrono::nanoseconds CharacterGap(const TLineSettings& settings);

}  // namespace Kestrion
