/*
 * Checks the settings dialog's entries without touching the form or the device. CheckSettings
 * works on a local TSettingsValues and moves it into the caller's only after all nine checks pass,
 * so a failure leaves the caller's values untouched. Buffer and auto-answer texts must convert
 * whole; the baud text is read leniently by LeadingBaud.
 */
#include "comm/dialogs/SettingsChecks.h"

#include <cstdint>
#include <limits>

#include "platform/rtl/SysUtils.h"

using Rtl::EConvertError;
using Rtl::StrToInt;
using Rtl::Trim;

namespace OrvaneComm32 {

namespace {

// The trimmed text converted whole by StrToInt, when it is not empty, converts and lies in
// [min, max].
std::optional<int> WholeNumberIn(const UnicodeString& text, long long min, long long max)
{
    const UnicodeString trimmed = Trim(text);
    // A blank text fails here, before StrToInt is tried.
    if (trimmed.empty()) return std::nullopt;
    int value;
    try {
        value = StrToInt(trimmed);
    } catch (const EConvertError&) {
        return std::nullopt;
    }
    // The comparison runs in long long, so a max of the int limit compares without overflow. An
    // auto-answer text of "300" fails against 255.
    if (value < min || value > max) return std::nullopt;
    return value;
}

}  // namespace

unsigned long LeadingBaud(const UnicodeString& text)
{
    const UnicodeString trimmed = Trim(text);
    size_t i = 0;
    bool negative = false;
    // A sign is taken only as the first character. In "+-5" the '-' is no digit, so the loop stops
    // at once and the result is 0.
    if (i < trimmed.size() && (trimmed[i] == u'+' || trimmed[i] == u'-')) negative = trimmed[i++] == u'-';
    // Saturates at the 32-bit limits, as the C library's conversion does.
    constexpr long long limit = std::numeric_limits<std::int32_t>::max();
    long long magnitude = 0;
    for (; i < trimmed.size() && trimmed[i] >= u'0' && trimmed[i] <= u'9'; ++i)
        magnitude = std::min(magnitude * 10 + (trimmed[i] - u'0'), limit + 1);
    const long long value = negative ? -magnitude : std::min(magnitude, limit);
    // The 32-bit pattern is kept, so -5 turns into 4294967291.
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(value));
}

std::optional<TSettingsFailure> CheckSettings(const TSettingsEntry& entry, TSettingsValues& values)
{
    using F = TSettingsField;
    TSettingsValues v;
    // The second number indexes the settings dialog's text table. The baud check fails only on
    // blank text; "fast" passes as LeadingBaud's 0.
    if (entry.PortIndex < 0) return TSettingsFailure{F::Port, 17};
    v.PortName = entry.PortText;
    if (Trim(entry.BaudText).empty()) return TSettingsFailure{F::Baud, 18};
    v.Baud = LeadingBaud(entry.BaudText);
    if (entry.ByteSizeIndex < 0) return TSettingsFailure{F::ByteSize, 20};
    // Item i of the byte size list stands for i + 5 bits, and only a missing selection fails here.
    v.ByteSize = entry.ByteSizeIndex + 5;
    if (entry.ParityIndex < 0 || entry.ParityIndex > 4) return TSettingsFailure{F::Parity, 21};
    v.Parity = entry.ParityIndex;
    if (entry.StopBitsIndex < 0 || entry.StopBitsIndex > 2) return TSettingsFailure{F::StopBits, 22};
    v.StopBits = entry.StopBitsIndex;
    if (entry.FlowIndex < 0 || entry.FlowIndex > 3) return TSettingsFailure{F::FlowControl, 23};
    v.FlowIndex = entry.FlowIndex;

    // The buffer sizes have no upper bound beyond fitting an int; only the MinQueueSize floor of
    // 4096 applies.
    constexpr long long noLimit = std::numeric_limits<int>::max();
    const auto rings = WholeNumberIn(entry.AutoAnswerText, 0, 255);
    if (!rings) return TSettingsFailure{F::AutoAnswer, 32};
    v.AutoAnswer = *rings;
    const auto inSize = WholeNumberIn(entry.InBufSizeText, MinQueueSize, noLimit);
    if (!inSize) return TSettingsFailure{F::InBufSize, 33};
    v.InBufSize = *inSize;
    const auto outSize = WholeNumberIn(entry.OutBufSizeText, MinQueueSize, noLimit);
    if (!outSize) return TSettingsFailure{F::OutBufSize, 34};
    v.OutBufSize = *outSize;

    values = std::move(v);
    return std::nullopt;
}

}  // namespace OrvaneComm32
