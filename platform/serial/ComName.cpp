/*
 * Reads the number in a COM<n> port name with ASCII-only case folding and white-space tests, so
 * the result does not depend on the C library's locale.
 */
#include "platform/serial/ComName.h"

#include <climits>

namespace Serial {

namespace {

bool IsSpace(char16_t c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

char16_t Upper(char16_t c)
{
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - (u'a' - u'A')) : c;
}

}  // namespace

int ComNumber(std::u16string_view name)
{
    if (name.size() < 3 || Upper(name[0]) != u'C' || Upper(name[1]) != u'O' || Upper(name[2]) != u'M') return 0;
    size_t i = 3;
    while (i < name.size() && IsSpace(name[i])) ++i;
    bool negative = false;
    if (i < name.size() && (name[i] == u'+' || name[i] == u'-')) negative = name[i++] == u'-';
    const size_t digits = i;
    long long value = 0;
    for (; i < name.size() && name[i] >= u'0' && name[i] <= u'9'; ++i) {
        // Digits stop adding once the value passes INT_MAX, so a long run cannot overflow the long
        // long; the check below then gives 0.
        if (value <= INT_MAX) value = value * 10 + (name[i] - u'0');
    }
    // Any '-' fails, as do no digits and trailing text: "COM-3", "COM" and "COM5x" give 0.
    if (i == digits || i != name.size() || negative || value > INT_MAX) return 0;
    return static_cast<int>(value);
}

}  // namespace Serial
