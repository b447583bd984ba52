/*
 * Makes text safe to print by escaping control characters and malformed UTF-8 while passing
 * well-formed characters through. It walks the text one byte or one whole character at a time.
 * CharacterLength decides where a multi-byte character is well-formed, and Escape formats the
 * escapes.
 */
#include "examples/PrintableText.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace {

// The length of the well-formed UTF-8 character that starts at text[at], 0 where none does.
size_t CharacterLength(const std::string& text, size_t at)
{
    const auto byte = [&text](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    size_t length = 0;
    unsigned minimum = 0;
    // Leads 0xC0, 0xC1 and 0xF5 to 0xFF are never accepted, since they could only start overlong
    // or out-of-range forms.
    if (lead >= 0xC2 && lead <= 0xDF) length = 2, minimum = 0x80;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3, minimum = 0x800;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4, minimum = 0x10000;
    // The length is checked against the text's end before any continuation byte is read, so a
    // character cut off at the end counts as malformed.
    if (length == 0 || at + length > text.size()) return 0;
    // Keeps the lead byte's payload bits: mask 0x1F for length 2, 0x0F for 3 and 0x07 for 4.
    unsigned code = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    // Rejects overlong forms such as E0 80 80, which decodes to 0 and falls below 0x800. It also
    // rejects F4 90 80 80, above 0x10FFFF, and ED A0 80, which is surrogate 0xD800.
    return code < minimum || code > 0x10FFFF || surrogate ? 0 : length;
}

std::string Escape(const char* format, unsigned value)
{
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, format, value);
    return escaped;
}

}  // namespace

std::string PrintableText(const std::string& text)
{
    static constexpr struct {
        char byte;
        const char* escape;
    } kNamed[] = {{'\x1b', "\\e"}, {'\a', "\\a"}, {'\b', "\\b"}, {'\t', "\\t"},
                  {'\n', "\\n"},   {'\r', "\\r"}, {'\\', "\\\\"}};
    std::string out;
    for (size_t at = 0; at < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        // Backslash is escaped as well, so an escape in the output cannot be mistaken for one in
        // the text.
        if (c < 0x20 || c == 0x7F || c == '\\') {
            const auto named = std::find_if(std::begin(kNamed), std::end(kNamed),
                                            [c](const auto& n) { return n.byte == static_cast<char>(c); });
            out += named != std::end(kNamed) ? named->escape : Escape("\\x%02x", c);
            ++at;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
            ++at;
        } else if (const size_t length = CharacterLength(text, at); length == 0) {
            out += Escape("\\x%02x", c);
            ++at;
        } else if (length == 2 && c == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0) {
            out += Escape("\\u%04x", static_cast<unsigned char>(text[at + 1]));
            at += 2;
        } else {
            out.append(text, at, length);
            at += length;
        }
    }
    return out;
}
