// Ports on other machines against a local port, all on this machine:
//  1. round trip of an 8-byte request and a 25-byte reply through the engine on a local
//     pseudo-terminal pair, on tcp:// through socat's relay to a pseudo-terminal, and on
//     rfc2217:// through ser2net to one; p50 of each and the ratios to the local pair;
//  2. 16 MiB each way between the engine and a pseudo-terminal on rfc2217:// through ser2net,
//     against the engine on tcp:// through socat's relay, and against a plain TCP socket through
//     ser2net's raw TCP port (the server's own pace, without telnet); every byte checked.
// It starts socat and ser2net itself on free loopback ports and stops them at the end.
//
//   net_port_bench [TRIALS] [MIB]
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "comm/TOrvaneComm32.h"
#include "tests/support/PtyPair.h"
#include "tests/support/TempDir.h"

using namespace OrvaneComm32;
using Clock = std::chrono::steady_clock;

extern char** environ;

namespace {

constexpr long kRequest = 8, kReply = 25;

double Micros(Clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

int FreePort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    close(fd);
    return ntohs(a.sin_port);
}

// True when something listens on 127.0.0.1:port (from /proc/net/tcp, without connecting: a
// connection would make socat start a relay that takes bytes from the terminal).
bool Listening(int port)
{
    char wanted[32];
    std::snprintf(wanted, sizeof wanted, "0100007F:%04X 00000000:0000 0A", port);
    std::FILE* table = std::fopen("/proc/net/tcp", "r");
    if (table == nullptr) return false;
    char line[256];
    bool found = false;
    while (!found && std::fgets(line, sizeof line, table) != nullptr) found = std::strstr(line, wanted) != nullptr;
    std::fclose(table);
    return found;
}

int Connect(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
    close(fd);
    throw std::runtime_error("cannot connect to port " + std::to_string(port));
}

// A peer program, stopped with the object.
class TPeer {
public:
    TPeer(std::vector<std::string> args, int port)
    {
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
        const int spawned = posix_spawnp(&pid_, argv[0], &quiet, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&quiet);
        if (spawned != 0) throw std::runtime_error("cannot start " + args[0]);
        for (int i = 0; i < 100; ++i) {
            if (Listening(port)) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        throw std::runtime_error(args[0] + " does not listen");
    }
    ~TPeer()
    {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }

private:
    pid_t pid_ = -1;
};

// The engine, gathering what it receives and telling when a target is reached.
class TNear : public TComm32 {
public:
    explicit TNear(long capacity) { received_.resize(static_cast<std::size_t>(capacity)); }
    ~TNear() override { ShutDown(); }

    void CommNotify(int NotifyType) override
    {
        if (NotifyType & EV_RXCHAR) {
            char buffer[8192];
            for (long n; (n = Read(buffer, sizeof buffer)) > 0;) {
                const long at = count_.load(std::memory_order_relaxed);
                const long keep = std::min<long>(n, static_cast<long>(received_.size()) - at);
                std::memcpy(received_.data() + at, buffer, static_cast<std::size_t>(keep));
                if (count_.fetch_add(n, std::memory_order_relaxed) + n >= target_.load(std::memory_order_relaxed)) reached_.Set();
            }
        }
        TComm32::CommNotify(NotifyType);
    }
    void Await(long target)
    {
        reached_.Reset();
        count_.store(0, std::memory_order_relaxed);
        target_.store(target, std::memory_order_relaxed);
    }
    Rtl::TEvent reached_{true, false};
    std::string received_;

private:
    std::atomic<long> count_{0};
    std::atomic<long> target_{0};
};

// How long a transfer may make no progress before the benchmark gives up.
constexpr int kStallMs = 30000;

// Waits until fd is ready for `what`; throws after kStallMs.
void AwaitReady(int fd, short what)
{
    pollfd p{fd, what, 0};
    if (poll(&p, 1, kStallMs) == 0) throw std::runtime_error("no progress for 30 s");
}

void ReadExactly(int fd, char* p, std::size_t n)
{
    for (std::size_t done = 0; done < n;) {
        AwaitReady(fd, POLLIN);
        const ssize_t got = read(fd, p + done, n - done);
        if (got > 0) done += static_cast<std::size_t>(got);
        else if (got == 0 || (errno != EINTR && errno != EAGAIN)) throw std::runtime_error(std::string("read failed: ") + std::strerror(errno));
    }
}

void WriteAll(int fd, const char* p, std::size_t n)
{
    for (std::size_t done = 0; done < n;) {
        AwaitReady(fd, POLLOUT);
        const ssize_t put = write(fd, p + done, n - done);
        if (put > 0) done += static_cast<std::size_t>(put);
        else if (put == 0 || (errno != EINTR && errno != EAGAIN)) throw std::runtime_error("write failed");
    }
}

// Runs body on a thread of its own, joined by the destructor; what it throws is told on stderr.
class TBackground {
public:
    template <class F>
    explicit TBackground(F body)
        : thread_([body] {
              try {
                  body();
              } catch (const std::exception& e) {
                  std::fprintf(stderr, "net_port_bench: %s\n", e.what());
              }
          })
    {
    }

private:
    std::jthread thread_;
};

void OpenEngine(TNear& near, const std::string& name, long bulk)
{
    near.fSetPortName(Rtl::FromUtf8(name));
    near.fSetBaud(115200);
    near.fSetInBufSize(2 * bulk);
    near.fSetOutBufSize(2 * bulk);
    near.Open();
}

// p50 of the round trip through the engine on name, the far end answering on the terminal.
double RoundTrip(const std::string& name, int far, int trials)
{
    TNear near(kReply);
    OpenEngine(near, name, 4096);
    std::vector<double> trips;
    {
        TBackground answer([far, trials] {
            char request[kRequest];
            const std::string reply(kReply, '\xA5');
            for (int i = 0; i < trials; ++i) {
                ReadExactly(far, request, kRequest);
                WriteAll(far, reply.data(), kReply);
            }
        });
        const std::string request(kRequest, '\x01');
        for (int i = 0; i < trials; ++i) {
            near.Await(kReply);
            const auto sent = Clock::now();
            near.Write(request.data(), kRequest);
            if (!near.reached_.Wait(kStallMs)) throw std::runtime_error("no reply through " + name);
            trips.push_back(Micros(Clock::now() - sent));
        }
    }
    near.Close();
    std::sort(trips.begin(), trips.end());
    return trips[trips.size() / 2];
}

struct TRates {
    double Out = 0, In = 0;  // MB/s to the terminal, from it
    bool Whole = true;
};

// 16 MiB to the terminal and back: send(bytes) starts the near end's sending, gather(n) waits
// until the near end holds n bytes and returns them.
template <class Send, class Gather>
TRates Bulk(int far, const std::string& bytes, Send send, Gather gather)
{
    TRates rates;
    std::string got(bytes.size(), '\0');
    auto start = Clock::now();
    {
        TBackground sender([&] { send(bytes); });
        ReadExactly(far, got.data(), got.size());
        rates.Out = bytes.size() / (Micros(Clock::now() - start));
    }
    rates.Whole = got == bytes;

    start = Clock::now();
    std::string back;
    {
        TBackground writer([&] { WriteAll(far, bytes.data(), bytes.size()); });
        back = gather(bytes.size());
        rates.In = bytes.size() / (Micros(Clock::now() - start));
    }
    rates.Whole = rates.Whole && back == bytes;

    return rates;
}

}  // namespace

int main(int argc, char** argv)
{
    const int trials = argc > 1 ? std::atoi(argv[1]) : 500;
    const long bulk = (argc > 2 ? std::atol(argv[2]) : 16) << 20;
    try {
        TestSupport::TempDir dir;
        TestSupport::PtyPair local, relayed, served, rawServed;
        // Each terminal is held open on its far side too, so that a peer closing it does not
        // hang the line up for the master.
        std::vector<int> held;
        for (const TestSupport::PtyPair* p : {&relayed, &served, &rawServed}) {
            held.push_back(open(p->SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
            termios tio{};
            tcgetattr(held.back(), &tio);
            cfmakeraw(&tio);
            tcsetattr(held.back(), TCSANOW, &tio);
        }
        const int socatPort = FreePort();
        // One relay per connection, each ending as soon as its connection does (-t 0), so that
        // no relay of an earlier connection takes bytes from the terminal.
        TPeer socat({"socat", "-t", "0", "TCP-LISTEN:" + std::to_string(socatPort) + ",bind=127.0.0.1,reuseaddr,fork",
                     "OPEN:" + relayed.SlavePath() + ",raw,echo=0"},
                    socatPort);
        // ser2net passes bytes on as they come (chardelay off), as socat does.
        const int ser2netPort = FreePort(), rawPort = FreePort();
        auto connection = [](const char* id, const std::string& accepter, int port, const std::string& device) {
            return std::string("connection: &") + id + "\n  accepter: " + accepter + ",127.0.0.1," + std::to_string(port) +
                   "\n  connector: serialdev," + device + ",115200n81,local\n  options:\n    chardelay: false\n";
        };
        const std::string config = dir.WriteFile("ser2net.yaml", "%YAML 1.1\n---\n" +
                                                                     connection("rfc", "telnet(rfc2217),tcp", ser2netPort, served.SlavePath()) +
                                                                     connection("raw", "tcp", rawPort, rawServed.SlavePath()));
        TPeer ser2net({"ser2net", "-n", "-u", "-c", config, "-P", dir.Path() + "/ser2net.pid"}, ser2netPort);

        const std::string tcpName = "tcp://127.0.0.1:" + std::to_string(socatPort);
        const std::string rfcName = "rfc2217://127.0.0.1:" + std::to_string(ser2netPort);
        const double pty = RoundTrip(local.SlavePath(), local.MasterFd(), trials);
        const double tcp = RoundTrip(tcpName, relayed.MasterFd(), trials);
        const double rfc = RoundTrip(rfcName, served.MasterFd(), trials);
        std::printf("round trip %ld B request, %ld B reply, p50 of %d: local pty pair %.0f us; tcp:// via socat %.0f us "
                    "(%.2fx); rfc2217:// via ser2net %.0f us (%.2fx)\n",
                    kRequest, kReply, trials, pty, tcp, tcp / pty, rfc, rfc / pty);

        std::string bytes(static_cast<std::size_t>(bulk), '\0');
        std::mt19937 random(17);
        for (char& b : bytes) b = static_cast<char>(random());  // 0xFF among them: doubled by telnet

        // The engine on name with the terminal's master far.
        auto throughEngine = [&](const std::string& name, int far) {
            TNear near(bulk);
            OpenEngine(near, name, bulk);
            const TRates rates = Bulk(
                far, bytes, [&](const std::string& b) { near.Write(b.data(), static_cast<long>(b.size())); },
                [&](std::size_t n) {
                    near.Await(static_cast<long>(n));
                    if (!near.reached_.Wait(4 * kStallMs)) throw std::runtime_error("the engine did not get every byte");
                    return near.received_;
                });
            near.Close();
            return rates;
        };
        const TRates relay = throughEngine(tcpName, relayed.MasterFd());
        const TRates ours = throughEngine(rfcName, served.MasterFd());
        const int plain = Connect(rawPort);
        const TRates server = Bulk(
            rawServed.MasterFd(), bytes, [&](const std::string& b) { WriteAll(plain, b.data(), b.size()); },
            [&](std::size_t n) {
                std::string back(n, '\0');
                ReadExactly(plain, back.data(), n);
                return back;
            });
        close(plain);
        std::printf("%ld MiB to the terminal: engine on tcp:// via socat %.2f MB/s, on rfc2217:// via ser2net %.2f MB/s "
                    "(%.2fx); a plain socket via ser2net's raw port %.2f MB/s\n",
                    bulk >> 20, relay.Out, ours.Out, ours.Out / relay.Out, server.Out);
        std::printf("%ld MiB from the terminal: engine on tcp:// via socat %.2f MB/s, on rfc2217:// via ser2net %.2f MB/s "
                    "(%.2fx); a plain socket via ser2net's raw port %.2f MB/s (rfc2217:// %.2fx of it)\n",
                    bulk >> 20, relay.In, ours.In, ours.In / relay.In, server.In, ours.In / server.In);
        const bool whole = relay.Whole && ours.Whole && server.Whole;
        std::printf("every byte %s\n", whole ? "arrived, in order" : "did NOT arrive");
        for (const int fd : held) close(fd);
        return whole ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "net_port_bench: %s\n", e.what());
        return 1;
    }
}
