#pragma once
// Conversions between the library's UTF-16 text and Qt's, both UTF-16: no re-encoding.
#include <QString>

#include "platform/rtl/UnicodeString.h"

namespace QtPlatform {

inline QString ToQ(const UnicodeString& s)
{
    return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}

inline UnicodeString FromQ(const QString& s)
{
    return UnicodeString(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<size_t>(s.size()));
}

}  // namespace QtPlatform
