#pragma once
// Detached threads started with a requested stack size, as the C run-time's thread start does:
// the thread releases its own resources when it ends.
#include <cstddef>

#include "platform/rtl/Export.h"

namespace Rtl {

// Starts fn(arg) on a new detached thread. The stack is at least stackSize bytes (raised to
// what the system and the sanitizers need). False when the thread could not be started.
bool StartThread(void (*fn)(void*), void* arg, std::size_t stackSize);

// Gives the calling thread the best scheduling priority an unprivileged process may take.
// Best effort: without the right to raise it, the priority stays as it was. Exported for the
// companions' own timing threads (orvane-bus).
ORVANE_EXPORT void RaiseCurrentThreadPriority();

// Sleeps the calling thread for ms milliseconds.
void Sleep(unsigned ms);

}  // namespace Rtl
