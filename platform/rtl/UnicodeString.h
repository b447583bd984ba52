#pragma once
// Text is kept as UTF-16 throughout the library, as the class library it stands in for does.
// UTF-8 appears only at the edges: device paths, what(), printing.
#include <string>
#include <string_view>

using UnicodeString = std::u16string;

namespace Rtl {

// Invalid sequences are replaced by U+FFFD in both directions, so a conversion never throws.
std::string ToUtf8(std::u16string_view text);
UnicodeString FromUtf8(std::string_view text);

}  // namespace Rtl
