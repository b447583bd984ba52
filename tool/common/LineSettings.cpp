/*
 * Reads the shared line options into TLineSettings, names the settings in "9600 baud 8N1" form,
 * and derives the Modbus RTU framing silences from the baud rate and the bits in each character.
 * FrameSilence and CharacterGap count character times through CharactersTime, but above
 * kFixedSilenceAbove they use fixed values instead.
 */
#include "tool/common/LineSettings.h"

#include <charconv>

namespace Kestrion {

namespace {

// The highest rate --baud accepts.
constexpr unsigned long kMaxBaud = 4000000;
// Above this rate the framing silences are fixed instead of counted in characters.
constexpr unsigned long kFixedSilenceAbove = 19200;
// 1.75 ms and 0.75 ms.
constexpr std::chrono::nanoseconds kFixedFrameSilence{1750000}, kFixedCharacterGap{750000};
constexpr char kParityLetters[] = "NOEMS";
constexpr std::string_view kParityNames[] = {"none", "odd", "even", "mark", "space"};

// A whole decimal number from 0 to max, nothing around it.
bool Number(std::string_view text, unsigned long max, unsigned long& value)
{
    // from_chars takes no sign and no whitespace, so "-5" and " 5" both fail.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used, so "96x" fails; a value above max fails, and so does one too
    // large for unsigned long, which gives result_out_of_range.
    return !text.empty() && ec == std::errc() && end == text.data() + text.size() && value <= max;
}

}  // namespace

std::string ReadLineOption(TLineOption option, std::string_view value, TLineSettings& settings)
{
    switch (option) {
    case optLineBaud: {
        unsigned long baud = 0;
        // A rate of 0 passes Number, so it is rejected here.
        if (!Number(value, kMaxBaud, baud) || baud < 1)
            return "--baud must be a number of bits per second";
        settings.Baud = baud;
        return {};
    }
    case optLineParity:
        for (std::uint8_t i = 0; i < std::size(kParityNames); ++i) {
            if (value == kParityNames[i]) {
                settings.Parity = i;
                return {};
            }
        }
        return "--parity must be none, even, odd, mark or space";
    case optLineDataBits:
        if (value != "7" && value != "8") return "--data-bits must be 7 or 8";
        // The text is exactly "7" or "8", so this gives 7 or 8.
        settings.DataBits = static_cast<std::uint8_t>(value[0] - '0');
        return {};
    case optLineStopBits:
        if (value != "1" && value != "2") return "--stop-bits must be 1 or 2";
        // The engine's codes are 0 for one stop bit and 2 for two.
        settings.StopBits = value == "1" ? 0 : 2;
        return {};
    case optLineRs485: settings.Rs485 = true; return {};
    case optLineRs485Delays: {
        const auto comma = value.find(',');
        unsigned long before = 0, after = 0;
        // "5,10" gives 5 before and 10 after. A missing comma fails, and so does either side
        // outside 0 to 100; "5,10,3" fails because "10,3" is not wholly a number.
        if (comma == std::string_view::npos || !Number(value.substr(0, comma), kMaxRs485Delay, before) ||
            !Number(value.substr(comma + 1), kMaxRs485Delay, after))
            return "--rs485-delays must be BEFORE,AFTER in milliseconds, 0 to 100 each";
        // Giving delays switches RS-485 on even without --rs485.
        settings.Rs485 = true;
        settings.Rs485DelayBefore = static_cast<unsigned>(before);
        settings.Rs485DelayAfter = static_cast<unsigned>(after);
        return {};
    }
    case optLineLowLatency: settings.LowLatency = true; return {};
    }
    // Reached only for a value outside the enum.
    return {};
}

std::string LineText(const TLineSettings& settings)
{
    // For Baud 9600, DataBits 8, Parity 2 and StopBits 0 this gives "9600 baud 8E1"; a parity code
    // above 4 shows as N.
    return std::to_string(settings.Baud) + " baud " + std::to_string(settings.DataBits) +
           kParityLetters[settings.Parity < 5 ? settings.Parity : 0] + (settings.StopBits == 2 ? "2" : "1");
}

unsigned CharacterBits(const TLineSettings& settings)
{
    // 8N1 gives 1+8+0+1 = 10 bits, and 8E2 gives 12.
    return 1u + settings.DataBits + (settings.Parity != 0 ? 1u : 0u) + (settings.StopBits == 2 ? 2u : 1u);
}

std::chrono::nanoseconds CharactersTime(const TLineSettings& settings, double characters)
{
    // Baud must not be 0. For 3.5 characters at 9600 8N1: 3.5*10*1e9/9600 = 3645833.3, truncated
    // to 3645833 ns.
    return std::chrono::nanoseconds(static_cast<long long>(characters * CharacterBits(settings) * 1e9 / settings.Baud));
}

std::chrono::nanoseconds FrameSilence(const TLineSettings& settings)
{
    // At 19200 8N1 the silence is still counted, 3.5*10/19200, about 1.82 ms; any rate above 19200
    // gets a flat 1.75 ms.
    return settings.Baud > kFixedSilenceAbove ? kFixedFrameSilence : CharactersTime(settings, 3.5);
}

std::chrono::nanoseconds CharacterGap(const TLineSettings& settings)
{
    // At 9600 8N1, 1.5*10/9600 gives 1562500 ns.
    return settings.Baud > kFixedSilenceAbove ? kFixedCharacterGap : CharactersTime(settings, 1.5);
}

}  // namespace Kestrion
