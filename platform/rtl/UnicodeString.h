#pragma once
// Text is kept as UTF-16 throughout the library, as the class library it stands in for does.
// UTF-8 appears only at the edges: device paths, what(), printing.
#include <string>
#include <string_view>

#include "platform/rtl/Export.h"

namespace Rtl {

using UnicodeString = std::u16string;

// Invalid sequences are replaced by U+FFFD in both directions, so a conversion never throws.
ORVANE_EXPORT std::string ToUtf8(std::u16string_view text);
ORVANE_EXPORT UnicodeString FromUtf8(std::string_view text);

}  // namespace Rtl
