#include "tool/bus/Bus.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>

#include "platform/rtl/Thread.h"
#include "platform/serial/TtySettings.h"
#include "tool/common/ModbusDecode.h"

namespace Kestrion {

namespace {

// A member's bytes taken from its pseudo-terminal and not yet gone from the line: a frame's
// worth. Beyond it the member is not read, so that its program's writes wait in the pair as
// they would in a serial port's transmit buffer.
constexpr std::size_t kHeldBack = 256;

// A receiver set to another rate or frame than the writer's gets every byte garbled, as a UART
// at the wrong speed does. A pseudo-terminal keeps its program's rate, data bits and stop bits,
// but no parity, so parity cannot be told.
constexpr std::uint8_t kGarbled = 0xFF;

struct TFrameShape {
    std::uint32_t Baud = 0;
    std::uint8_t DataBits = 0, StopBits = 0;
    bool operator==(const TFrameShape&) const = default;
};

TFrameShape ShapeOf(int masterFd)
{
    Serial::DCB dcb{};
    if (!Serial::ReadTtySettings(masterFd, dcb)) return {};
    return {dcb.BaudRate, dcb.ByteSize, dcb.StopBits};
}

std::uint32_t NoiseSeed(const TBusOptions& options)
{
    return options.Seed ? *options.Seed : std::random_device{}();
}

}  // namespace

TBus::TBus(const TBusOptions& options)
    : options_(options),
      line_(options.Members, CharactersTime(options.Line, 1), options.Noise, NoiseSeed(options)),
      watch_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
      listening_(options.Members, true),
      started_(TClock::now())
{
    if (watch_ < 0) throw std::runtime_error(std::string("cannot watch the members: ") + std::strerror(errno));
    try {
        for (unsigned m = 1; m <= options.Members; ++m) {
            members_.push_back(std::make_unique<TPtyLink>(options.LinkDir + "/" + options.Prefix + std::to_string(m)));
            const TPtyLink& pty = *members_.back();
            if (fcntl(pty.MasterFd(), F_SETFL, fcntl(pty.MasterFd(), F_GETFL) | O_NONBLOCK) != 0 ||
                inotify_add_watch(watch_, pty.FarEnd().c_str(), IN_OPEN) < 0)
                throw std::runtime_error("cannot watch " + pty.FarEnd() + ": " + std::strerror(errno));
            // A master tells by a hang-up that no program holds its far end only once that end
            // has been opened: open it once here. A program may have opened it already, as soon
            // as its symlink was there and before the watch began; it then keeps it open.
            const int farEnd = open(pty.FarEnd().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
            if (farEnd < 0) throw std::runtime_error("cannot open " + pty.FarEnd() + ": " + std::strerror(errno));
            close(farEnd);
        }
    } catch (...) {
        close(watch_);
        throw;
    }
}

TBus::~TBus()
{
    close(watch_);
}

void TBus::FarEndsOpened()
{
    alignas(inotify_event) char events[4096];
    while (read(watch_, events, sizeof events) > 0) {
    }
    listening_.assign(members_.size(), true);
}

bool TBus::FarEndOpen(std::size_t member) const
{
    pollfd p{members_[member]->MasterFd(), 0, 0};
    return poll(&p, 1, 0) == 0;
}

bool TBus::Run(int stopFd, std::FILE* log)
{
    // The line's pace is this thread's wake-ups: let it run first where it may, as the engine's
    // read thread does.
    Rtl::RaiseCurrentThreadPriority();
    const std::size_t n = members_.size();
    std::vector<pollfd> fds(n + 2);
    for (;;) {
        fds[0] = {stopFd, POLLIN, 0};
        fds[1] = {watch_, POLLIN, 0};
        for (std::size_t m = 0; m < n; ++m) {
            const bool read = listening_[m] && line_.Pending(m) < kHeldBack;
            fds[m + 2] = {read ? members_[m]->MasterFd() : -1, POLLIN, 0};
        }
        timespec wait{};
        const timespec* timeout = nullptr;
        if (const auto next = line_.NextEnd()) {
            const auto left = std::max(TClock::duration::zero(), *next - TClock::now());
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            wait = {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
            timeout = &wait;
        }
        if (ppoll(fds.data(), fds.size(), timeout, nullptr) < 0 && errno != EINTR) {
            std::fprintf(stderr, "orvane-bus: waiting for the members failed: %s\n", std::strerror(errno));
            return false;
        }
        const TClock::time_point now = TClock::now();
        if (fds[0].revents) return true;
        if (fds[1].revents) FarEndsOpened();
        for (std::size_t m = 0; m < n; ++m) {
            if (fds[m + 2].revents & POLLIN) ReadMember(m, now, log);
            else if (fds[m + 2].revents & (POLLHUP | POLLERR)) listening_[m] = false;
        }
        Deliver(TClock::now(), log);
    }
}

void TBus::ReadMember(std::size_t member, TClock::time_point now, std::FILE* log)
{
    std::uint8_t bytes[kHeldBack];
    const std::size_t room = kHeldBack - line_.Pending(member);
    const ssize_t got = read(members_[member]->MasterFd(), bytes, room);
    if (got <= 0) {
        // EIO: the far end's last program closed it between the wait and the read.
        if (got == 0 || (errno != EAGAIN && errno != EINTR)) listening_[member] = false;
        return;
    }
    line_.Written(member, bytes, static_cast<std::size_t>(got), now);
    if (log == nullptr) return;
    std::fprintf(log, "%12.6f  %zu wrote %zd: %s\n", std::chrono::duration<double>(now - started_).count(), member + 1, got,
                 HexBytes(bytes, static_cast<std::size_t>(got)).c_str());
    std::fflush(log);
}

void TBus::Deliver(TClock::time_point now, std::FILE* log)
{
    const std::vector<TBusLine::TDelivery> gone = line_.Take(now);
    if (gone.empty()) return;
    std::vector<TFrameShape> shapes;
    for (const auto& member : members_) shapes.push_back(ShapeOf(member->MasterFd()));
    std::vector<std::uint8_t> bytes;
    bytes.reserve(gone.size());
    for (std::size_t to = 0; to < members_.size(); ++to) {
        bytes.clear();
        for (const auto& d : gone) {
            if (d.From != to) bytes.push_back(shapes[d.From] == shapes[to] ? d.Byte : static_cast<std::uint8_t>(d.Byte ^ kGarbled));
        }
        // Nobody listens at a closed far end: the bytes pass it by, as on a cable. Kept in the
        // pair, they would greet the next program that opens it as stale input.
        if (bytes.empty() || !FarEndOpen(to)) continue;
        const ssize_t put = write(members_[to]->MasterFd(), bytes.data(), bytes.size());
        const std::size_t kept = put > 0 ? static_cast<std::size_t>(put) : 0;
        if (log != nullptr && kept < bytes.size())
            std::fprintf(log, "%12.6f  %zu lost %zu bytes: its program does not read\n",
                         std::chrono::duration<double>(now - started_).count(), to + 1, bytes.size() - kept);
    }
    if (log == nullptr) return;
    std::size_t collided = 0, noisy = 0;
    for (const auto& d : gone) {
        collided += d.Collided;
        noisy += d.Noisy;
    }
    const double at = std::chrono::duration<double>(now - started_).count();
    if (collided > 0) std::fprintf(log, "%12.6f  collision: %zu bytes garbled\n", at, collided);
    if (noisy > 0) std::fprintf(log, "%12.6f  noise changed %zu bytes\n", at, noisy);
    std::fflush(log);
}

}  // namespace Kestrion
