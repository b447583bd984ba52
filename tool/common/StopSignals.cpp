/*
 * Blocks SIGINT and SIGTERM in the calling thread and returns a signalfd that becomes readable
 * once either arrives.
 */
#include "tool/common/StopSignals.h"

#include <signal.h>
#include <sys/signalfd.h>

namespace Kestrion {

int StopSignalDescriptor()
{
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    return signalfd(-1, &stop, SFD_CLOEXEC);
}

}  // namespace Kestrion
