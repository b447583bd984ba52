// The settings dialog's field checks with any field contents.
//
// Checked on every input:
// - a failure names a field and leaves the values as they were;
// - values let through lie in the ranges the component takes: data bits 5 to 8, parity 0 to 4,
//   stop bits 0 to 2, flow item 0 to 3, rings 0 to 255, queue sizes from 4096 up, and the baud
//   rate is the baud box's leading number (list indexes come in beyond their lists, except the
//   data bits' list, whose check takes any item it has);
// - the number conversions underneath agree with the C++ library: a decimal StrToInt with
//   std::from_chars, a hexadecimal one with its IntToHex spelling; LeadingBaud saturates at the
//   32-bit limits.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include "comm/dialogs/SettingsChecks.h"
#include "platform/rtl/SysUtils.h"

namespace {

using namespace OrvaneComm32;
using Rtl::EConvertError;
using Rtl::IntToHex;
using Rtl::StrToInt;
using Rtl::Trim;

void Check(bool condition)
{
    if (!condition) std::abort();
}

// A text from the input: bytes below 0x80 as themselves, the others as CJK characters, so that
// texts hold both what the checks look for and what they must pass over.
UnicodeString Text(FuzzedDataProvider& in)
{
    const std::string bytes = in.ConsumeRandomLengthString(24);
    UnicodeString text;
    for (const unsigned char c : bytes) text.push_back(static_cast<char16_t>(c < 0x80 ? c : 0x4E00 + c));
    return text;
}

std::optional<std::string> Ascii(const UnicodeString& text)
{
    std::string s;
    for (const char16_t c : text) {
        if (c >= 0x80) return std::nullopt;
        s.push_back(static_cast<char>(c));
    }
    return s;
}

// StrToInt against the library: plain decimal texts (optional spaces, sign, digits) convert
// exactly when std::from_chars finds a 32-bit value, to that value; "$" hexadecimal texts
// convert to the number that IntToHex spells back.
void CheckStrToInt(const UnicodeString& text)
{
    std::optional<int> got;
    try {
        got = StrToInt(text);
    } catch (const EConvertError&) {
    }
    const auto ascii = Ascii(text);
    if (!ascii) return;
    std::string_view s = *ascii;
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    const bool plus = !s.empty() && s.front() == '+';
    if (plus) s.remove_prefix(1);
    const bool decimal = !s.empty() && s.find_first_not_of("-0123456789") == std::string_view::npos &&
                         s.find('-', 1) == std::string_view::npos && !(plus && s.front() == '-');
    if (decimal) {
        int expected;
        const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), expected);
        const bool whole = error == std::errc() && end == s.data() + s.size();
        Check(got.has_value() == whole);
        if (whole) Check(*got == expected);
    }
    if (got && s.size() > 1 && s.front() == '$') {
        std::string digits(s.substr(1));
        for (char& c : digits) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
        Check(Rtl::ToUtf8(IntToHex(*got, 1)) == digits);
    }
}

// LeadingBaud against a plain reading: sign, digits, the value clamped to 32 bits.
void CheckLeadingBaud(const UnicodeString& text)
{
    const UnicodeString trimmed = Trim(text);
    Check(Trim(trimmed) == trimmed);
    std::size_t i = 0;
    const bool negative = !trimmed.empty() && trimmed[0] == u'-';
    if (!trimmed.empty() && (trimmed[0] == u'+' || trimmed[0] == u'-')) ++i;
    std::int64_t magnitude = 0;
    for (; i < trimmed.size() && trimmed[i] >= u'0' && trimmed[i] <= u'9'; ++i)
        magnitude = std::min<std::int64_t>(magnitude * 10 + (trimmed[i] - u'0'), std::int64_t(1) << 40);
    const std::int64_t value = std::clamp<std::int64_t>(negative ? -magnitude : magnitude, std::numeric_limits<std::int32_t>::min(),
                                                        std::numeric_limits<std::int32_t>::max());
    Check(LeadingBaud(text) == static_cast<std::uint32_t>(static_cast<std::int32_t>(value)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    TSettingsEntry entry;
    entry.PortIndex = in.ConsumeIntegralInRange(-2, 5);
    entry.PortText = Text(in);
    entry.BaudText = Text(in);
    entry.ByteSizeIndex = in.ConsumeIntegralInRange(-1, 3);  // the list's four items, or none: its check takes any
    entry.ParityIndex = in.ConsumeIntegralInRange(-2, 6);
    entry.StopBitsIndex = in.ConsumeIntegralInRange(-2, 4);
    entry.FlowIndex = in.ConsumeIntegralInRange(-2, 5);
    entry.AutoAnswerText = Text(in);
    entry.InBufSizeText = Text(in);
    entry.OutBufSizeText = Text(in);

    TSettingsValues values;
    values.PortName = u"untouched";
    values.Baud = 7;
    const auto failure = CheckSettings(entry, values);
    if (failure) {
        Check(failure->Field >= TSettingsField::Port && failure->Field <= TSettingsField::OutBufSize);
        Check(values.PortName == u"untouched" && values.Baud == 7);
    } else {
        Check(values.PortName == entry.PortText);
        Check(values.Baud == LeadingBaud(entry.BaudText));
        Check(values.ByteSize >= 5 && values.ByteSize <= 8);
        Check(values.Parity >= 0 && values.Parity <= 4);
        Check(values.StopBits >= 0 && values.StopBits <= 2);
        Check(values.FlowIndex >= 0 && values.FlowIndex <= 3);
        Check(values.AutoAnswer >= 0 && values.AutoAnswer <= 255);
        Check(values.InBufSize >= MinQueueSize && values.OutBufSize >= MinQueueSize);
    }
    for (const UnicodeString* text : {&entry.BaudText, &entry.AutoAnswerText, &entry.InBufSizeText, &entry.OutBufSizeText}) {
        CheckStrToInt(*text);
        CheckLeadingBaud(*text);
    }
    return 0;
}
