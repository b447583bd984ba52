#pragma once
// Conversions between the library's UTF-16 text and Qt's: both are UTF-16, so they copy only.
#include <QString>

#include "platform/rtl/UnicodeString.h"

namespace QtPlatform {

using Rtl::UnicodeString;

inline QString ToQString(const UnicodeString& text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

inline UnicodeString FromQString(const QString& text)
{
    return UnicodeString(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size()));
}

}  // namespace QtPlatform
