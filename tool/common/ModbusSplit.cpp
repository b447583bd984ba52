#include "tool/common/ModbusSplit.h"

#include <algorithm>

#include "tool/common/ModbusCrc.h"
#include "tool/common/ModbusLengths.h"

namespace Kestrion {

namespace {

using TNanos = std::chrono::nanoseconds;

constexpr std::size_t kMinFrame = 4;    // address, function, check code
constexpr std::size_t kMaxFrame = 256;  // the largest RTU frame
// A run longer than this (a line that never falls silent) is cut where it stands, so that the
// work on it stays bounded.
constexpr std::size_t kMaxRun = 16 * kMaxFrame;

// The length of a frame that begins at bytes and whose check code holds: the request's length,
// the reply's or all that is left; 0 when none holds.
std::size_t FrameAt(const std::uint8_t* bytes, std::size_t left)
{
    for (const std::size_t length : {RequestLength(bytes, left), ReplyLength(bytes, left), left}) {
        if (length >= kMinFrame && length <= left && length <= kMaxFrame && ModbusCrc16(bytes, length) == 0) return length;
    }
    return 0;
}

}  // namespace

std::vector<TTimedFrame> SplitRun(const std::vector<TArrival>& run, const TSplitTimes& times,
                                  std::optional<TMonitorClock::time_point> previousEnd)
{
    // Every byte with when it was last on the line: a read's bytes came one character apart,
    // its last one just before the read, and none before the byte ahead of it (nor before the
    // frame before the run ended).
    std::vector<std::uint8_t> bytes;
    std::vector<TMonitorClock::time_point> ends;
    for (const TArrival& arrival : run) {
        const std::size_t n = arrival.Bytes.size();
        for (std::size_t j = 0; j < n; ++j) {
            TMonitorClock::time_point end = arrival.At - static_cast<TMonitorClock::rep>(n - 1 - j) *
                                                             std::chrono::duration_cast<TMonitorClock::duration>(times.Character);
            if (!ends.empty()) end = std::max(end, ends.back());
            else if (previousEnd) end = std::max(end, *previousEnd);
            bytes.push_back(arrival.Bytes[j]);
            ends.push_back(end);
        }
    }
    std::vector<TTimedFrame> frames;
    for (std::size_t at = 0; at < bytes.size();) {
        std::size_t length = FrameAt(bytes.data() + at, bytes.size() - at);
        const bool holds = length > 0;
        if (!holds) {
            // Bytes that are no frame, up to where one begins.
            length = 1;
            while (at + length < bytes.size() && FrameAt(bytes.data() + at + length, bytes.size() - at - length) == 0) ++length;
        }
        TTimedFrame frame;
        frame.Bytes.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
        frame.Start = ends[at] - std::chrono::duration_cast<TMonitorClock::duration>(times.Character);
        frame.End = ends[at + length - 1];
        frame.CheckHolds = holds;
        for (std::size_t i = at + 1; i < at + length; ++i) {
            if (ends[i] - ends[i - 1] - times.Character > times.Gap + times.Tolerance) frame.GapInside = true;
        }
        if (previousEnd) frame.ShortSilence = frame.Start - *previousEnd < times.Silence - times.Tolerance;
        previousEnd = frame.End;
        frames.push_back(std::move(frame));
        at += length;
    }
    return frames;
}

void TFrameSplitter::Arrived(const std::uint8_t* bytes, std::size_t count, TMonitorClock::time_point at,
                             std::vector<TTimedFrame>& out)
{
    if (count == 0) return;
    run_.push_back({std::vector<std::uint8_t>(bytes, bytes + count), at});
    runBytes_ += count;
    if (runBytes_ >= kMaxRun) EndRun(out);
}

void TFrameSplitter::Tick(TMonitorClock::time_point now, std::vector<TTimedFrame>& out)
{
    if (const auto ends = RunEnds(); ends && now >= *ends) EndRun(out);
}

std::optional<TMonitorClock::time_point> TFrameSplitter::RunEnds() const
{
    if (run_.empty()) return std::nullopt;
    return run_.back().At + std::chrono::duration_cast<TMonitorClock::duration>(times_.Silence + times_.Tolerance);
}

void TFrameSplitter::EndRun(std::vector<TTimedFrame>& out)
{
    std::vector<TTimedFrame> frames = SplitRun(run_, times_, previousEnd_);
    if (!frames.empty()) previousEnd_ = frames.back().End;
    out.insert(out.end(), std::make_move_iterator(frames.begin()), std::make_move_iterator(frames.end()));
    run_.clear();
    runBytes_ = 0;
}

}  // namespace Kestrion
