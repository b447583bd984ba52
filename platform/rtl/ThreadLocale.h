#pragma once
// Per-thread locale identifiers (Windows LCIDs). On Windows these are the system's own thread
// locale. Elsewhere a thread starts with the identifier of the process environment's message
// locale (LC_ALL, then LC_MESSAGES, then LANG); 0 when that is unset, "C" or "POSIX".
#include <string_view>

#include "platform/rtl/Export.h"

namespace Rtl {

ORVANE_EXPORT unsigned long GetThreadLocale();
ORVANE_EXPORT bool SetThreadLocale(unsigned long lcid);

// The identifier for a POSIX locale name such as "zh_CN.UTF-8" or "de_DE@euro":
// 0 for an empty, "C" or "POSIX" name, 1033 for a locale without a known identifier.
ORVANE_EXPORT unsigned long LocaleIdFromName(std::string_view name);

}  // namespace Rtl
