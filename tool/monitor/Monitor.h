#pragma once
// kestrion-monitor at work: the port opened for reading only, and one thread that waits in
// ppoll for bytes, the end of a run's silence, a request's time-out and the stop, and hands
// the bytes to the splitter, the frames to the pairer and the events to the outputs.
#include <cstdio>
#include <string>

#include "tool/common/ModbusPair.h"
#include "tool/common/ModbusSplit.h"
#include "tool/monitor/MonitorOptions.h"
#include "tool/monitor/MonitorReport.h"

namespace Kestrion {

class TMonitor {
public:
    // Opens the port for reading and sets its line; throws std::runtime_error with a message
    // that names the port and the cause.
    explicit TMonitor(const TMonitorOptions& options);
    ~TMonitor();
    TMonitor(const TMonitor&) = delete;
    TMonitor& operator=(const TMonitor&) = delete;

    // Listens until stopFd becomes readable (0) or the port goes away (1). Events go to out
    // (lines or JSON) and, when given, to csv; the summary is kept.
    int Run(int stopFd, std::FILE* out, std::FILE* csv);
    const TMonitorSummary& Summary() const { return summary_; }

private:
    void Report(const std::vector<TBusEvent>& events, std::FILE* out, std::FILE* csv);
    // iso: "2026-12-14T19:42:01.123Z" (for JSON and CSV); otherwise "19:42:01.123", local time.
    std::string WallTime(TMonitorClock::time_point at, bool iso) const;

    const TMonitorOptions options_;
    int fd_;
    TFrameSplitter splitter_;
    TExchangePairer pairer_;
    TMonitorSummary summary_;
    // The same moment on the monitor's clock and the wall clock.
    const TMonitorClock::time_point steadyStart_;
    const std::chrono::system_clock::time_point wallStart_;
};

}  // namespace Kestrion
