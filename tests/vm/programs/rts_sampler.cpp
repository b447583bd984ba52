// vm-rts-sampler LINE: a guest program of the kernel-driver stage (tests/vm/). Samples the RTS
// line and the transmit count of the serial core's port LINE (its line of
// /proc/tty/driver/serial: reading that does not open the tty, which would raise RTS) as fast
// as it can, says "sampling" once it has the first sample, and at SIGTERM prints what it saw:
//   samples N
//   up-at-start 0|1
//   up-at-end 0|1
//   pulse UP_US TAIL_US SENT
// one line per RTS pulse: how long RTS was up, how long it stayed up after the last change of
// the transmit count it saw, and how many bytes were counted out meanwhile.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

volatile std::sig_atomic_t stopRequested = 0;

long long NowUs()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000LL + t.tv_nsec / 1000;
}

struct TSample {
    bool Rts = false;
    long Sent = 0;
};

// The port's line of the file: "1: uart:16550A port:000002F8 irq:3 tx:12 rx:8 RTS|CTS|DTR|DSR|CD".
// Read in place: the loop is as fast as the file.
bool ReadSample(int fd, const char* prefix, TSample& sample)
{
    char text[4096];
    const ssize_t n = pread(fd, text, sizeof text - 1, 0);
    if (n <= 0) return false;
    text[n] = '\0';
    char* line = std::strstr(text, prefix);
    if (line == nullptr) return false;
    ++line;  // after the newline before it
    if (char* end = std::strchr(line, '\n')) *end = '\0';
    const char* tx = std::strstr(line, " tx:");
    if (tx == nullptr) return false;
    sample.Sent = std::atol(tx + 4);
    sample.Rts = std::strstr(std::strrchr(line, ' '), "RTS") != nullptr;
    return true;
}

struct TPulse {
    long long Up, Tail;
    long Sent;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s LINE\n", argv[0]);
        return 2;
    }
    std::signal(SIGTERM, [](int) { stopRequested = 1; });
    const std::string prefix = std::string("\n") + argv[1] + ": ";
    const int fd = open("/proc/tty/driver/serial", O_RDONLY);
    TSample sample;
    if (fd < 0 || !ReadSample(fd, prefix.c_str(), sample)) {
        std::fprintf(stderr, "no line %s in /proc/tty/driver/serial\n", argv[1]);
        return 1;
    }
    std::printf("sampling\n");
    std::fflush(stdout);

    const bool upAtStart = sample.Rts;
    std::vector<TPulse> pulses;
    long samples = 1;
    long long raised = 0, lastSend = 0;
    long sentAtRaise = 0;
    TSample before = sample;
    while (!stopRequested) {
        if (!ReadSample(fd, prefix.c_str(), sample)) continue;
        const long long now = NowUs();
        ++samples;
        if (sample.Rts && !before.Rts) {
            raised = lastSend = now;
            sentAtRaise = before.Sent;
        }
        if (sample.Sent != before.Sent) lastSend = now;
        if (!sample.Rts && before.Rts && raised != 0) pulses.push_back({now - raised, now - lastSend, sample.Sent - sentAtRaise});
        before = sample;
    }
    std::printf("samples %ld\nup-at-start %d\nup-at-end %d\n", samples, upAtStart ? 1 : 0, before.Rts ? 1 : 0);
    for (const TPulse& p : pulses) std::printf("pulse %lld %lld %ld\n", p.Up, p.Tail, p.Sent);
    return 0;
}
