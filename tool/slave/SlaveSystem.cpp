// kestrion-slave on Linux: a port or a pseudo-terminal of its own, stopped by SIGINT or SIGTERM.
#include "tool/slave/SlaveSystem.h"

#include <signal.h>

namespace Kestrion {

// Linux's words: PtyRefusal is empty, so --pty is accepted here.
constexpr TSlaveSystemWords kSlaveSystemWords = {
    "Usage: kestrion-slave (--port NAME | --pty PATH) [options]\n"
    "\n"
    "A Modbus RTU slave simulator. It serves one or more slave addresses over a serial port,\n"
    "or over a pseudo-terminal that it makes itself, until it is stopped with Ctrl-C or\n"
    "SIGTERM. A pseudo-terminal has no line: the line settings then only set the framing\n"
    "silence, and the program at the far end sets its own speed.\n",
    "make a pseudo-terminal pair and a symlink at PATH to its far end, for\n"
    "a master program to open (e.g. --pty /tmp/kestrion/COM1); missing\n"
    "folders are made; a symlink left by a killed run is replaced, one to\n"
    "a pair that another program holds is refused; the symlink is removed\n"
    "at exit",
    "",
    "give either --port NAME or --pty PATH",
    "Exit status: 0 after Ctrl-C or SIGTERM, 1 when the port or the pseudo-terminal cannot\n"
    "be set up, 2 for a usage error, a line setting the port refuses, or a map file that\n"
    "cannot be read or has a bad line.\n",
};

namespace {

// Set by CatchStopRequests before any handler is installed, and read by RequestStop.
Rtl::TEvent* stopRequest = nullptr;
// The set that CatchStopRequests blocks and AdmitStopRequests unblocks.
sigset_t stopSignals;

void RequestStop(int)
{
    stopRequest->Set();  // a write to an eventfd: safe in a signal handler
}

}  // namespace

void CatchStopRequests(Rtl::TEvent& stop)
{
    stopRequest = &stop;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Blocked in this thread before the handlers are installed, and kept blocked until
    // AdmitStopRequests.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // sa_flags stays zero, so there is no SA_RESTART: a system call that the signal interrupts may
    // fail with EINTR rather than being restarted.
    struct sigaction action {};
    action.sa_handler = RequestStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// Lets SIGINT and SIGTERM reach this thread again; one that came while they were blocked stays
// pending and is delivered now.
void AdmitStopRequests()
{
    pthread_sigmask(SIG_UNBLOCK, &stopSignals, nullptr);
}

}  // namespace Kestrion
