#pragma once
// Cutting the bytes a listener hears on a Modbus RTU line into frames: first by the line's
// silence, then, inside a run of bytes that came without one (a USB adapter hands bytes over in
// batches at its latency timer, so a silence may not show), by the length rules of requests and
// replies where a check code holds. Each frame keeps its times and what was wrong with them.
// No clock, no I/O: the caller tells when bytes arrived and what time it is.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace Kestrion {

using TMonitorClock = std::chrono::steady_clock;

// The times that the framing rules derive from the line settings, and the margin that the
// listener's own clock needs (a byte's time is when the listener read it).
struct TSplitTimes {
    std::chrono::nanoseconds Character;  // one character on the line
    std::chrono::nanoseconds Gap;        // t1.5: the longest gap allowed inside a frame
    std::chrono::nanoseconds Silence;    // t3.5: the least silence between frames
    std::chrono::nanoseconds Tolerance;  // added to Silence to end a run; widens both checks
};

// Bytes as they were read, with the time of the read.
struct TArrival {
    std::vector<std::uint8_t> Bytes;
    TMonitorClock::time_point At;
};

struct TTimedFrame {
    std::vector<std::uint8_t> Bytes;
    // When its first byte began and its last byte was read, as far as the reads tell.
    TMonitorClock::time_point Start, End;
    bool CheckHolds = false;
    bool GapInside = false;     // a gap longer than t1.5 (and the tolerance) between its bytes
    bool ShortSilence = false;  // it began sooner than t3.5 (less the tolerance) after the frame before
};

// Cuts one run of arrivals (no silence of Silence + Tolerance between them) into frames: from
// each place, the first of the request's length, the reply's length and the rest of the run
// whose check code holds; where none does, the bytes up to the next place where one does (or
// the end) are one frame whose check fails. previousEnd: when the frame before the run ended
// (none: nothing before it), for ShortSilence.
std::vector<TTimedFrame> SplitRun(const std::vector<TArrival>& run, const TSplitTimes& times,
                                  std::optional<TMonitorClock::time_point> previousEnd);

// The stream's side: gathers arrivals into runs and cuts each run when its silence has passed.
// Only a silence the listener saw ends a run: bytes it reads late, after a silence by its clock,
// may have come sooner (it was not scheduled), so they join the run, and the length rules part
// what they hold.
class TFrameSplitter {
public:
    explicit TFrameSplitter(const TSplitTimes& times) : times_(times) {}

    // Bytes read at `at` (never earlier than the last) join the run under way; a run grown
    // beyond sixteen frames' worth is cut there, its frames appended to out.
    void Arrived(const std::uint8_t* bytes, std::size_t count, TMonitorClock::time_point at, std::vector<TTimedFrame>& out);
    // The listener found no byte waiting at `now`: appends the frames of the run under way when
    // its silence has passed.
    void Tick(TMonitorClock::time_point now, std::vector<TTimedFrame>& out);
    // When the run under way ends if no byte comes; none while there is none.
    std::optional<TMonitorClock::time_point> RunEnds() const;

private:
    void EndRun(std::vector<TTimedFrame>& out);

    const TSplitTimes times_;
    std::vector<TArrival> run_;
    std::size_t runBytes_ = 0;
    std::optional<TMonitorClock::time_point> previousEnd_;
};

}  // namespace Kestrion
