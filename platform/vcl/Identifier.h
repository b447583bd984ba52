#pragma once
// Names of components, properties, classes and handlers: a letter or underscore, then letters,
// digits and underscores (ASCII).
#include <algorithm>
#include <string_view>

namespace Vcl {

template <class Char>
bool IsIdentifier(std::basic_string_view<Char> s)
{
    const auto letter = [](Char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    if (s.empty() || !letter(s[0])) return false;
    return std::all_of(s.begin() + 1, s.end(), [&](Char c) { return letter(c) || (c >= '0' && c <= '9'); });
}

}  // namespace Vcl
