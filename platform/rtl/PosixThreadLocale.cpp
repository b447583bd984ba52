// The thread locale kept by the library itself, where the system keeps none.
#include <cstdlib>

#include "platform/rtl/ThreadLocale.h"

namespace Rtl {

namespace {

unsigned long LocaleIdFromEnvironment()
{
    // Same precedence as the C library uses for LC_MESSAGES; an empty variable counts as unset.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(var);
        if (value != nullptr && *value != '\0') return LocaleIdFromName(value);
    }
    return 0;
}

unsigned long& CurrentThreadLocale()
{
    static const unsigned long processDefault = LocaleIdFromEnvironment();
    thread_local unsigned long current = processDefault;
    return current;
}

}  // namespace

unsigned long GetThreadLocale()
{
    return CurrentThreadLocale();
}

bool SetThreadLocale(unsigned long lcid)
{
    CurrentThreadLocale() = lcid;
    return true;
}

}  // namespace Rtl
