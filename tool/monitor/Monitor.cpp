/*
 * Opens a serial port for reading only and sets only its framing, then listens in a single ppoll
 * loop. Each wake works out the nearest deadline from the splitter's run end and the pairer's wait
 * end. Bytes read go to the splitter, and every frame it yields goes to the pairer. The pairer is
 * then ticked at the same moment, and the resulting events are counted in the summary and written
 * to the outputs. Event times on the steady clock are turned into wall-clock text through one pair
 * of start moments taken at construction.
 */
#include "tool/monitor/Monitor.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include "platform/serial/DevicePaths.h"
#include "platform/serial/TtySettings.h"
#include "platform/rtl/UnicodeString.h"

namespace Kestrion {

namespace {

// One read takes up to this many bytes per wake; whatever remains stays in the driver and wakes
// the next ppoll at once.
constexpr std::size_t kReadSize = 4096;

// Turns the line settings into the splitter's timings (one character's time, the in-frame gap and
// the frame silence) plus the user's tolerance.
TSplitTimes SplitTimes(const TMonitorOptions& options)
{
    return {CharactersTime(options.Line, 1), CharacterGap(options.Line), FrameSilence(options.Line), options.Tolerance};
}

// Only the framing fields are filled; every other field of the block stays zero, with fBinary set.
Serial::DCB LineBlock(const TLineSettings& line)
{
    Serial::DCB dcb{};
    dcb.fBinary = 1;
    dcb.BaudRate = static_cast<std::uint32_t>(line.Baud);
    dcb.ByteSize = line.DataBits;
    dcb.Parity = line.Parity;  // the engine's codes are the control block's
    dcb.StopBits = line.StopBits;
    return dcb;
}

}  // namespace

// O_NONBLOCK ensures a read after POLLIN can never hang the loop; Run treats the resulting EAGAIN
// as harmless.
TMonitor::TMonitor(const TMonitorOptions& options)
    : options_(options),
      // For reading only: nothing this program does can put a byte on the line.
      fd_(open(Serial::DevicePathFor(Rtl::FromUtf8(options.Port)).c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)),
      splitter_(SplitTimes(options)),
      pairer_(options.Timeout),
      steadyStart_(TMonitorClock::now()),
      wallStart_(std::chrono::system_clock::now())
{
    // A failed open leaves nothing to close, so the throw comes straight away.
    if (fd_ < 0) throw std::runtime_error(options.Port + ": cannot be opened: " + std::strerror(errno));
    // The line settings only: the modem lines are left as they are.
    std::string fault;
    // The terminal check comes first, so a plain file or pipe is refused before any terminal
    // settings are tried on it.
    if (!isatty(fd_)) fault = ": is not a serial port";
    else if (!Serial::ApplyTtySettings(fd_, LineBlock(options.Line))) fault = ": does not take the line settings " + LineText(options.Line);
    // A throwing constructor never reaches the destructor, so the descriptor must be closed here
    // before the throw.
    if (!fault.empty()) {
        close(fd_);
        throw std::runtime_error(options.Port + fault);
    }
}

TMonitor::~TMonitor()
{
    close(fd_);
}

int TMonitor::Run(int stopFd, std::FILE* out, std::FILE* csv)
{
    std::vector<TTimedFrame> frames;
    std::vector<TBusEvent> events;
    std::uint8_t bytes[kReadSize];
    for (;;) {
        // With neither a run end nor a reply wait pending, next stays empty and ppoll waits
        // without a time-out.
        std::optional<TMonitorClock::time_point> next = splitter_.RunEnds();
        if (const auto wait = pairer_.WaitEnds(); wait && (!next || *wait < *next)) next = wait;
        timespec timeout{};
        if (next) {
            // Adds 1 µs so the wake lands just past the deadline rather than just before it, and
            // clamps to zero when the deadline has passed; a deadline 2.5 ms ahead gives 0 s and
            // 2,501,000 ns.
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::max(TMonitorClock::duration::zero(), *next - TMonitorClock::now() + std::chrono::microseconds(1))).count();
            timeout = {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        }
        pollfd fds[] = {{stopFd, POLLIN, 0}, {fd_, POLLIN, 0}};
        // After EINTR every revents is still zero, so the wake falls through to the silence branch
        // below.
        if (ppoll(fds, 2, next ? &timeout : nullptr, nullptr) < 0 && errno != EINTR)
            throw std::runtime_error(std::string("waiting for the port failed: ") + std::strerror(errno));
        const TMonitorClock::time_point now = TMonitorClock::now();
        // The stop is checked before the port, so pending bytes are not read once a stop signal
        // has come.
        if (fds[0].revents) return 0;
        frames.clear();
        events.clear();
        // POLLIN is handled before POLLHUP, so bytes that are still buffered are read before a
        // hang-up ends the run; a read of 0 (end of file) or a real error returns 1.
        if (fds[1].revents & POLLIN) {
            const ssize_t got = read(fd_, bytes, sizeof bytes);
            if (got > 0) splitter_.Arrived(bytes, static_cast<std::size_t>(got), now, frames);
            else if (got == 0 || (errno != EAGAIN && errno != EINTR)) return 1;
        } else if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            return 1;
        } else {
            splitter_.Tick(now, frames);  // awake, and nothing came: a silence seen
        }
        // Frames go to the pairer in arrival order, then a tick at the same now lets any request
        // whose time-out has passed become a no-reply event.
        for (const TTimedFrame& frame : frames) pairer_.Frame(frame, events);
        pairer_.Tick(now, events);
        Report(events, out, csv);
    }
}

// Every event is counted in the summary whatever the output form; JSON and CSV get UTC ISO times,
// the lines for people get local time.
void TMonitor::Report(const std::vector<TBusEvent>& events, std::FILE* out, std::FILE* csv)
{
    for (const TBusEvent& e : events) {
        summary_.Add(e);
        if (options_.Json) std::fprintf(out, "%s\n", JsonLine(e, WallTime(e.Time, true), options_.Format).c_str());
        else std::fprintf(out, "%s\n", EventLine(e, WallTime(e.Time, false), options_.Format).c_str());
        if (csv) std::fprintf(csv, "%s\n", CsvRow(e, WallTime(e.Time, true), options_.Format).c_str());
    }
    // Flushes only after a wake that produced output, so a reader at the other end of a pipe sees
    // each event as it happens.
    if (events.empty()) return;
    std::fflush(out);
    if (csv) std::fflush(csv);
}

std::string TMonitor::WallTime(TMonitorClock::time_point at, bool iso) const
{
    // Adds the event's offset from steadyStart_ to wallStart_, so a wall-clock change after start
    // does not move the printed times.
    const auto wall = wallStart_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(at - steadyStart_);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(wall.time_since_epoch()).count();
    // Milliseconds are split into seconds for the calendar fields and a remainder for the
    // fraction: 1234567 ms gives 1234 s and ".567".
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm parts{};
    if (iso) gmtime_r(&seconds, &parts);
    else localtime_r(&seconds, &parts);
    char text[40];
    // strftime returns the length it wrote, so the milliseconds are appended right after it within
    // the 40-byte buffer.
    const std::size_t n = std::strftime(text, sizeof text, iso ? "%Y-%m-%dT%H:%M:%S" : "%H:%M:%S", &parts);
    std::snprintf(text + n, sizeof text - n, iso ? ".%03dZ" : ".%03d", static_cast<int>(ms % 1000));
    return text;
}

}  // namespace Kestrion
