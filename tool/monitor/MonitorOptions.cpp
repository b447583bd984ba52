/*
 * Parses kestrion-monitor's arguments into TMonitorOptions through one table of option specs,
 * which also drives the help text. ReadOptions calls the visit lambda once per option found. The
 * lambda stores the value, or returns a message that becomes the command line's error. Only when
 * parsing succeeded and help was not asked does the required --port get checked. MonitorUsage
 * wraps OptionHelp, built from the same table, in the fixed prose and the exit statuses.
 */
#include "tool/monitor/MonitorOptions.h"

#include <cmath>

namespace Kestrion {

namespace {

// Ids not named here, the line options, reach the lambda's default branch, which hands them to
// ReadLineOption as TLineOption values.
enum TMonitorOption { optPort, optTolerance, optTimeout, optCsv, optJson, optFormat, optHelp };

// These bounds must stay in step with the ranges quoted in the error messages and the help text.
constexpr double kMaxToleranceMs = 1000;
constexpr unsigned long kMaxTimeoutMs = 60000;

// PortOptionSpec and PortOtherNameSpec both carry optPort, so either spelling of the port option
// sets the same field.
const TOptionSpec kMonitorOptions[] = {
    PortOptionSpec(optPort),
    PortOtherNameSpec(optPort),
    LineOptionSpec(optLineBaud, true),
    LineOptionSpec(optLineParity, false),
    LineOptionSpec(optLineDataBits, false),
    LineOptionSpec(optLineStopBits, false),
    {optTolerance, "--tolerance", "", "MS",
     "the margin of the listener's own clock, 0 to 1000 ms (default 1): a run\n"
     "of bytes ends after t3.5 plus this, and gaps are flagged beyond t1.5 plus\n"
     "it, silences below t3.5 less it"},
    {optTimeout, "--timeout", "", "MS", "the response time-out, 1 to 60000 ms (default 1000): set it to the master's"},
    {optCsv, "--csv", "", "FILE", "also write every event as a row of FILE (made anew)"},
    {optJson, "--json", "", "", "print every event as one JSON object a line, instead of the lines for people"},
    {optFormat, "--format", "", "F",
     "registers in the values as int16, uint16, hex, float32, float32-swapped\n"
     "(low word first), int32 or uint32 (the 32-bit forms: high word first)"},
    {optHelp, "--help", "-h", "", "show this text"},
};

}  // namespace

TMonitorCommandLine ParseMonitorCommandLine(const std::vector<std::string_view>& args)
{
    TMonitorCommandLine line;
    TMonitorOptions& o = line.Options;
    // Returns an empty string when the value was taken, otherwise the message shown to the user.
    const auto visit = [&o](const TOptionSpec* option, std::string_view value) -> std::string {
        switch (option->Id) {
        case optPort:
            // An empty value is refused here, because an empty Port would also trip the
            // required-port check below.
            if (value.empty()) return "--port needs a port name or a path";
            o.Port = value;
            break;
        case optTolerance: {
            double ms = 0;
            if (!DecimalNumber(value, 0, kMaxToleranceMs, ms)) return "--tolerance must be a number of milliseconds from 0 to 1000";
            // Milliseconds become whole microseconds, rounded to nearest: 2.5 gives 2500 µs,
            // 0.0015 gives 2 µs and 0.0004 gives 0.
            o.Tolerance = std::chrono::microseconds(std::llround(ms * 1000));
            break;
        }
        case optTimeout: {
            unsigned long ms = 0;
            // WholeNumber enforces 1 to kMaxTimeoutMs; a zero time-out is refused.
            if (!WholeNumber(value, 1, kMaxTimeoutMs, ms)) return "--timeout must be a number of milliseconds from 1 to 60000";
            o.Timeout = std::chrono::milliseconds(ms);
            break;
        }
        case optCsv:
            if (value.empty()) return "--csv needs a file";
            o.CsvFile = value;
            break;
        // --json and --help take no value; repeating them changes nothing.
        case optJson: o.Json = true; break;
        case optFormat: {
            const auto format = RegisterFormatNamed(value);
            if (!format) return "--format must be int16, uint16, hex, float32, float32-swapped, int32 or uint32";
            o.Format = *format;
            break;
        }
        case optHelp: o.Help = true; break;
        // Line options write straight into o.Line, and ReadLineOption's message, or its empty
        // string, is returned as this lambda's own.
        default: return ReadLineOption(static_cast<TLineOption>(option->Id), value, o.Line);
        }
        return {};
    };
    line.Error = ReadOptions({kMonitorOptions, false, kQuotedWording}, args, visit);
    // The port check is skipped after an earlier error, so that error is not overwritten, and
    // under --help, so help alone still works.
    if (line.Error.empty() && !o.Help && o.Port.empty()) line.Error = "--port NAME is required";
    return line;
}

std::string MonitorUsage()
{
    // The exit statuses listed match Run's 0 for a stop and 1 for a lost port; 2 is the caller's
    // for failures before Run.
    return
        "Usage: kestrion-monitor --port NAME [options]\n"
        "\n"
        "Listens to a Modbus RTU line without taking part and tells, one line per exchange,\n"
        "who asked what and who answered how fast: the time, the slave's address and the\n"
        "function, what was asked, the reply's values or the exception's name, and the\n"
        "response time (from the request's last byte to the reply's last byte). It flags what\n"
        "is wrong on the line: a frame whose check code fails, a request without reply, a\n"
        "reply without request, a reply from another address than the one asked, two masters\n"
        "(a request while another waits for its reply), a gap longer than 1.5 characters inside\n"
        "a frame and a silence shorter than 3.5 characters before one. On Ctrl-C or SIGTERM it\n"
        "ends with a summary per slave on stderr.\n"
        "\n"
        "It never writes: the port is opened for reading only, and only its line settings are\n"
        "set; the modem lines (RTS, DTR) are never set or cleared (the system raises them when\n"
        "a port is first opened, as for any program).\n"
        "\n"
        "Frames: bytes end a frame when the line falls silent for 3.5 characters (plus\n"
        "--tolerance); within bytes that came without such a silence (a USB adapter hands them\n"
        "over in batches) frames are told apart by the length of requests and replies and\n"
        "their check codes.\n"
        "\n"
        + OptionHelp(kMonitorOptions, 20) +
        "\n"
        "Exit status: 0 stopped by a signal, 1 the port went away, 2 a fault on the command\n"
        "line, a port that does not open or take the settings, or a --csv file that cannot be\n"
        "made.\n";
}

}  // namespace Kestrion
