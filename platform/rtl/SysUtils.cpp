/*
 * Implements the class library's integer parsing, hexadecimal formatting and trimming. StrToInt
 * reads digits of both bases through HexDigitValue and sends every failure through one thrower, so
 * the message always quotes the whole original text.
 */
#include "platform/rtl/SysUtils.h"

#include <cstdint>

namespace Rtl {

namespace {

[[noreturn]] void RaiseInvalidInteger(const UnicodeString& text)
{
    throw EConvertError(u"'" + text + u"' is not a valid integer value");
}

}  // namespace

int StrToInt(const UnicodeString& text)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == u' ') ++i;
    bool negative = false;
    // Only one sign is taken and no space may follow it, so "- 5" fails in the digit loop.
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';

    int base = 10;
    if (i < text.size() && text[i] == u'$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        base = 16;
        i += 2;
    } else if (i < text.size() && (text[i] == u'x' || text[i] == u'X')) {
        base = 16;
        ++i;
    }
    // The empty text ends here, as does a sign or prefix with no digits after it, such as "-" or
    // "0x".
    if (i == text.size()) RaiseInvalidInteger(text);

    // Decimal: magnitude up to 2^31 (reached only by the negative limit); hexadecimal: 32 bits.
    const std::uint64_t limit = base == 16 ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    std::uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const int digit = HexDigitValue(text[i]);
        // The test digit >= base refuses letters in decimal, and trailing spaces fail as
        // non-digits.
        if (digit < 0 || digit >= base) RaiseInvalidInteger(text);
        magnitude = magnitude * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
        if (magnitude > limit) RaiseInvalidInteger(text);
    }
    // The negation is done modulo 2^32. "-2147483648" has magnitude 0x80000000 and becomes
    // INT_MIN, and "$FFFFFFFF" comes back as -1.
    const auto bits = static_cast<std::uint32_t>(negative ? 0 - magnitude : magnitude);
    return static_cast<int>(bits);
}

UnicodeString IntToHex(int value, int digits)
{
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    auto bits = static_cast<std::uint32_t>(value);
    UnicodeString reversed;
    do {
        reversed.push_back(kDigits[bits & 0xF]);
        bits >>= 4;
    } while (bits != 0);
    while (static_cast<int>(reversed.size()) < digits) reversed.push_back(u'0');
    // Digits are pushed lowest first, so 26 with digits 4 builds "A100" and returns "001A".
    return UnicodeString(reversed.rbegin(), reversed.rend());
}

UnicodeString Trim(const UnicodeString& text)
{
    std::size_t first = 0, last = text.size();
    while (first < last && text[first] <= u' ') ++first;
    while (last > first && text[last - 1] <= u' ') --last;
    return text.substr(first, last - first);
}

int HexDigitValue(char16_t c)
{
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    return -1;
}

}  // namespace Rtl
