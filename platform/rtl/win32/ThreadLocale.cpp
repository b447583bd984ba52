// The thread locale is the system's own.
#include <windows.h>

#include "platform/rtl/ThreadLocale.h"

namespace Rtl {

unsigned long GetThreadLocale()
{
    return ::GetThreadLocale();
}

bool SetThreadLocale(unsigned long lcid)
{
    return ::SetThreadLocale(lcid) != 0;
}

}  // namespace Rtl
