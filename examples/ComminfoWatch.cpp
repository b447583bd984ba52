// orvane-comminfo on Linux: --watch (the port monitor, and the signals that end it), and the
// help that tells it.
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

#include "comm/PortMonitor.h"
#include "examples/ComminfoWatch.h"
#include "examples/PrintableText.h"

using namespace OrvaneComm32;

const char kComminfoUsage[] = "usage: orvane-comminfo [--json | --watch]\n";
const char kComminfoHelp[] =
    "Lists the machine's serial ports in the library's order, and the engine's messages.\n"
    "  --json   the ports as JSON\n"
    "  --watch  one line for each port that comes or goes, until Ctrl-C\n"
    "ORVANECOMM_DEVICE_DIR and ORVANECOMM_SYSFS_ROOT move /dev and /sys.\n";

namespace {

// "added ttyUSB1 /dev/ttyUSB1 0403:6001 FTDI FT232R USB UART serial A1B2C3 by-id ...",
// "changed ttyUSB1 ..." (the same, as the port is described now) or "removed ttyUSB1"; what is
// not known is left out, control characters are shown escaped.
void PrintChange(const TCommPortChange& change)
{
    const TCommPortDescription& p = change.Port;
    std::string line = (change.Changed ? "changed " : change.Added ? "added " : "removed ") + PrintableText(Rtl::ToUtf8(p.Name));
    const auto add = [&line](const std::string& label, const std::string& value) {
        if (!value.empty()) line += " " + label + PrintableText(value);
    };
    add("", p.DevicePath);
    if (!p.VendorId.empty()) add("", p.VendorId + ":" + p.ProductId);
    add("", p.Manufacturer);
    add("", p.Product);
    add("serial ", p.SerialNumber);
    add("driver ", p.Driver);
    add("by-id ", p.ById);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

}  // namespace

// Tells the ports that come and go until SIGINT or SIGTERM. The two signals are blocked in
// every thread and read from a descriptor that the loop waits on beside the message queue.
int Watch()
{
    sigset_t quit;
    sigemptyset(&quit);
    sigaddset(&quit, SIGINT);
    sigaddset(&quit, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &quit, nullptr);
    const int signals = signalfd(-1, &quit, SFD_CLOEXEC);
    if (signals < 0) {
        std::perror("orvane-comminfo: signalfd");
        return 1;
    }
    try {
        const TCommPortMonitor monitor(PrintChange);
        const auto queue = Vcl::TMessageQueue::ForCurrentThread();
        std::printf("Watching for serial ports to come and go (Ctrl-C ends).\n");
        std::fflush(stdout);
        for (;;) {
            pollfd fds[] = {{signals, POLLIN, 0}, {queue->WakeFd(), POLLIN, 0}};
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                throw std::system_error(errno, std::generic_category(), "poll");
            }
            if (fds[0].revents != 0) break;
            queue->ProcessMessages();
        }
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "orvane-comminfo: cannot watch the serial ports: %s\n", e.what());
        close(signals);
        return 1;
    }
    close(signals);
    return 0;
}

