/*
 * Turns the kestrion-cli command line into a TCliOptions or a usage error, and builds the --help
 * text. kCliOptions lists every option the reader accepts. ParseCliOptions hands each option and
 * each bare argument, in order, to one visitor, which checks each value and stores it as it comes,
 * so a repeated option replaces the earlier one. After reading, the rules that span several
 * options are checked: --help and --version skip them, --port is required, --scan builds its
 * address and line-setting lists, and a plain run needs HEX and refuses input meant only for a
 * scan.
 */
#include "tool/cli/CliOptions.h"

#include "tool/common/ModbusFrame.h"
#include "tool/common/OptionReader.h"
#include "tool/common/SystemHelp.h"
#include "platform/rtl/SysUtils.h"

using Rtl::Exception;
using Rtl::StrToInt;

namespace Kestrion {

namespace {

// A whole number by the tool's own conversion, within [low, high].
std::optional<int> Number(const std::string& text, int low, int high)
{
    // Text that StrToInt rejects throws, and the catch turns it into an empty result, the same as
    // a value outside the range: Number("x", 0, 10) and Number("70000", 0, 65000) are both empty.
    try {
        const int value = StrToInt(Rtl::FromUtf8(text));
        if (value >= low && value <= high) return value;
    } catch (const Exception&) {
    }
    return std::nullopt;
}

// Ids of the options handled here. Entries in kCliOptions with other ids (the optLine... ones)
// reach the visitor's baud/parity case or its default branch, which casts the id to TLineOption.
enum TCliOption {
    optPort, optExpect, optCount, optInterval, optTimeout, optTurnaround, optDecode, optFormat, optTiming, optScan, optAddresses,
    optScanWith, optHelp, optVersion
};

// The addresses a slave may have.
constexpr unsigned kFirstAddress = 1, kLastAddress = 247;

// This one table drives the reader and, through OptionHelp in CliUsage, the option list of --help.
// Both port entries carry optPort, so either name stores the same field and sets portGiven.
const TOptionSpec kCliOptions[] = {
    PortOptionSpec(optPort),
    PortOtherNameSpec(optPort),
    {optLineBaud, "--baud", "", "N[,N...]",
     "line speed in bits per second, any rate the line takes (default 9600);\n"
     "with --scan a list of rates to try"},
    {optLineParity, "--parity", "", "P[,P...]",
     "none (default), even, odd, mark or space; with --scan a list to try"},
    LineOptionSpec(optLineDataBits, false),
    LineOptionSpec(optLineStopBits, false),
    LineOptionSpec(optLineRs485, false),
    LineOptionSpec(optLineRs485Delays, false),
    LineOptionSpec(optLineLowLatency, false),
    {optExpect, "--expect", "", "N",
     "how many bytes to take from each reply, at most 8192; 0 (default) derives\n"
     "them from the function code: FC 1, 2: ceil(q/8)+5; FC 3, 4, 23: 2q+5;\n"
     "FC 5, 6, 21, 22: the request's length; FC 15, 16: 8; FC 20: the request's\n"
     "third byte; FC 43: 128 (q: the request's fifth and sixth bytes). For other\n"
     "codes, and requests too short for q, the tool says \"建议填写预计接收的字节数！\"\n"
     "on stderr and takes the whole reply. A reply longer than N bytes is cut,\n"
     "and fails its check."},
    {optCount, "--count", "", "N", kCountHelp},
    {optInterval, "--interval", "", "MS",
     "the least time from one send to the next, 0 to 65000 (default 100); each\n"
     "send waits for its reply or the timeout first; 0 sends back to back"},
    {optTimeout, "--timeout", "", "MS", "how long to wait for each reply (default 1000)"},
    {optTurnaround, "--turnaround", "", "MS",
     "after a broadcast (a request to address 0, which no slave answers), how\n"
     "long to wait for the slaves to carry it out, 0 to 10000 (default 100);\n"
     "no RX line is printed and the request counts as sent"},
    {optDecode, "--decode", "", "",
     "after each RX line, a line reading the reply: the exception's name, or\n"
     "the values with their addresses (bits as 0/1; registers in unsigned\n"
     "decimal and hexadecimal unless --format says otherwise)"},
    {optFormat, "--format", "", "F",
     "registers for --decode as int16, uint16, hex, float32, float32-swapped\n"
     "(low word first), int32 or uint32 (the 32-bit forms: high word first)"},
    {optTiming, "--timing", "", "",
     "after each RX line, the response time: from the request's last byte\n"
     "leaving for the line to the arrival of the reply's last byte"},
    {optScan, "--scan", "", "",
     "instead of a request, find the slaves: ask each address (--addresses)\n"
     "at each rate and parity given, and print a table of who answered (see\n"
     "Scan)"},
    {optAddresses, "--addresses", "", "A-B[,...]", "the addresses --scan asks, 1 to 247 (default 1-247)"},
    {optScanWith, "--scan-with", "", "FC",
     "the harmless request --scan sends: 3 (default, read holding register\n"
     "0), 17 (report server id) or 43 (read device identification)"},
    {optHelp, "--help", "", "", "this text"},
    {optVersion, "--version", "", "", "the version"},
};

// The reader's three error texts: an unknown option, an option missing its value, and a value
// given to a flag. The first lambda ignores its leading argument.
constexpr TOptionWording kCliWording = {
    [](std::string_view, std::string_view name) { return "unknown option " + std::string(name); },
    [](std::string_view name) { return std::string(name) + " needs a value"; },
    [](std::string_view name) { return std::string(name) + " takes no value"; },
};

}  // namespace

// Returns the options with an empty Error, or no options and the error text. With --help or
// --version the options come back as soon as reading succeeds, before any other check.
TCliParse ParseCliOptions(const std::vector<std::string>& args)
{
    TCliOptions options;
    bool portGiven = false;
    // The bare arguments in the order given; they are joined into Request only for a plain run.
    std::vector<std::string> hex;
    // One TLineSettings per listed value. An empty list means the option never came, and it stays
    // empty until the scan check.
    std::vector<TLineSettings> bauds, parities;  // as given to --baud and --parity
    // Called for each option and each bare argument. A non-empty return is taken as the usage
    // error, and an empty return accepts the value.
    const auto visit = [&](const TOptionSpec* option, std::string_view text) -> std::string {
        if (option == nullptr) {
            hex.emplace_back(text);
            return {};
        }
        const std::string value(text);
        // Built before the switch, for any case that needs it: "--timeout 0" gives "invalid value
        // for --timeout: '0'".
        const std::string bad = "invalid value for " + std::string(option->Long) + ": '" + value + "'";
        switch (option->Id) {
        case optPort:
            // Refuses an empty name, such as one given as "--port=".
            if (value.empty()) return bad;
            options.Port = Rtl::FromUtf8(value);
            portGiven = true;
            break;
        case optExpect: {
            // 0 is allowed here and means that Prepare derives the length from the function code.
            const auto n = Number(value, 0, kReceiveBufferSize);
            if (!n) return bad;
            options.Expect = *n;
            break;
        }
        case optCount: {
            // 0 means that Run repeats until it is stopped. The upper bound is the largest int.
            const auto n = Number(value, 0, 0x7FFFFFFF);
            if (!n) return bad;
            options.Count = *n;
            break;
        }
        case optInterval: {
            // The window's range, and 0: back to back, each request as soon as the last has ended.
            const auto n = Number(value, 0, kMaxInterval);
            if (!n) return bad;
            options.Interval = static_cast<unsigned>(*n);
            break;
        }
        case optTimeout: {
            // Starts at 1, so a reply always gets some time. The top is 600000 ms, ten minutes.
            const auto n = Number(value, 1, 600000);
            if (!n) return bad;
            options.Timeout = static_cast<unsigned>(*n);
            break;
        }
        case optTurnaround: {
            const auto n = Number(value, 0, 10000);
            if (!n) return bad;
            options.Turnaround = static_cast<unsigned>(*n);
            // Tells Scan to keep this value rather than take twice the first answer's response
            // time.
            options.TurnaroundGiven = true;
            break;
        }
        case optDecode: options.Decode = true; break;
        case optFormat: {
            const auto format = RegisterFormatNamed(value);
            if (!format) return bad;
            options.Format = *format;
            break;
        }
        case optTiming: options.Timing = true; break;
        case optHelp: options.Help = true; break;
        case optVersion: options.Version = true; break;
        case optLineBaud:
        case optLineParity: {
            // A list, for --scan: each value read on its own, the first one kept as the line's.
            std::vector<TLineSettings>& tried = option->Id == optLineBaud ? bauds : parities;
            // A repeated --baud or --parity replaces the earlier list instead of adding to it.
            tried.clear();
            for (std::string_view rest = text;;) {
                const auto comma = rest.find(',');
                // Each piece is read into a copy of the current line settings, and the first
                // faulty piece ends the parse. "--baud 9600,19200" gives two entries, and 9600
                // becomes the line's rate.
                TLineSettings one = options.Line;
                if (std::string fault = ReadLineOption(static_cast<TLineOption>(option->Id), rest.substr(0, comma), one); !fault.empty())
                    return fault;
                tried.push_back(one);
                if (comma == std::string_view::npos) break;
                // A trailing comma, as in "9600,", leaves an empty piece, which ReadLineOption is
                // given to judge.
                rest.remove_prefix(comma + 1);
            }
            // front() exists, because the loop either pushed at least one entry or returned a
            // fault.
            if (option->Id == optLineBaud) options.Line.Baud = tried.front().Baud;
            else options.Line.Parity = tried.front().Parity;
            break;
        }
        case optScan: options.Scan = true; break;
        case optAddresses: {
            // A repeated --addresses replaces the earlier set.
            options.ScanAddresses.clear();
            for (std::string_view rest = text;;) {
                const auto comma = rest.find(',');
                const std::string_view range = rest.substr(0, comma);
                const auto dash = range.find('-');
                unsigned long first = 0, last = 0;
                // A lone number has no dash, so both bounds read the whole text: "17" gives 17 to
                // 17. Because the end's low bound is first, a reversed range such as "10-1" is
                // refused.
                if (!WholeNumber(range.substr(0, dash), kFirstAddress, kLastAddress, first) ||
                    !WholeNumber(dash == std::string_view::npos ? range : range.substr(dash + 1), first, kLastAddress, last))
                    return "--addresses must be addresses or ranges from 1 to 247, such as 1-10,17";
                // Addresses are pushed as given, without merging. "1-3,2" asks address 2 twice.
                for (unsigned long a = first; a <= last; ++a) options.ScanAddresses.push_back(static_cast<unsigned>(a));
                if (comma == std::string_view::npos) break;
                rest.remove_prefix(comma + 1);
            }
            break;
        }
        case optScanWith: {
            const auto n = Number(value, 0, 255);
            // The value is parsed as a byte and then limited to the three probes that Probe
            // builds.
            if (!n || (*n != 3 && *n != 17 && *n != 43)) return "--scan-with must be 3, 17 or 43";
            options.ScanFunction = static_cast<std::uint8_t>(*n);
            break;
        }
        // Every other line option is read straight into options.Line.
        default: return ReadLineOption(static_cast<TLineOption>(option->Id), value, options.Line);
        }
        return {};
    };
    // The views point into args, which outlives the call.
    const std::vector<std::string_view> views(args.begin(), args.end());
    if (std::string fault = ReadOptions({kCliOptions, true, kCliWording}, views, visit); !fault.empty())
        return {std::nullopt, std::move(fault)};
    // Returned before the port check, so --help and --version work without --port.
    if (options.Help || options.Version) return {options, {}};
    if (!portGiven) return {std::nullopt, "--port is required (or --device)"};
    if (options.Scan) {
        if (!hex.empty()) return {std::nullopt, "--scan sends its own request: give no HEX"};
        // With no --addresses, the scan asks all of 1 to 247.
        if (options.ScanAddresses.empty())
            for (unsigned a = kFirstAddress; a <= kLastAddress; ++a) options.ScanAddresses.push_back(a);
        // A list not given falls back to the single rate or parity in options.Line.
        if (bauds.empty()) bauds.push_back(options.Line);
        if (parities.empty()) parities.push_back(options.Line);
        // Every rate with every parity, rates outermost. "--baud 9600,19200 --parity none,even"
        // gives 9600/none, 9600/even, 19200/none, 19200/even. The other fields come from
        // options.Line as it stands after all the options, so their place on the command line does
        // not matter.
        for (const TLineSettings& baud : bauds) {
            for (const TLineSettings& parity : parities) {
                TLineSettings line = options.Line;
                line.Baud = baud.Baud;
                line.Parity = parity.Parity;
                options.ScanLines.push_back(line);
            }
        }
        return {options, {}};
    }
    // A list of one value is allowed here. Only a list of two or more is refused.
    if (bauds.size() > 1 || parities.size() > 1) return {std::nullopt, "a list of rates or parities is for --scan only"};
    if (!options.ScanAddresses.empty()) return {std::nullopt, "--addresses is for --scan only"};
    if (hex.empty()) return {std::nullopt, "no request given (HEX...)"};
    std::string joined;
    // The pieces are joined with single spaces: "01 03" and "0000" become "01 03 0000".
    for (const auto& h : hex) joined += (joined.empty() ? "" : " ") + h;
    options.Request = Rtl::FromUtf8(joined);
    return {options, {}};
}

// Joins the fixed text with the option table's help, laid out by OptionHelp, and the example port
// name.
std::string CliUsage()
{
    return R"(Usage: kestrion-cli --port NAME [--baud N] [--parity P] [--data-bits N] [--stop-bits N]
                   [--rs485] [--rs485-delays BEFORE,AFTER] [--low-latency]
                   [--expect N] [--count N] [--interval MS] [--timeout MS]
                   [--turnaround MS] [--decode] [--format F] [--timing] HEX...
       kestrion-cli --port NAME --scan [--addresses A-B,...] [--baud N,...] [--parity P,...]
                   [--scan-with FC] [--turnaround MS]

Sends a Modbus RTU request over a serial port as Kestrion does, and prints the lines Kestrion
adds to its log: "TX:" with the frame sent, "RX:" with each reply, "[数据校验失败]" after a
reply whose CRC-16 does not check.

The request is the HEX arguments joined by spaces. Its hexadecimal digits (0-9, A-F, a-f) are
paired into bytes and every other character is skipped, so "01 03 00 00 00 01", "010300000001"
and "01,03,00,00,00,01" are one request; an odd last digit is dropped. The CRC-16 (low byte
first) is appended.

Options:
)" + OptionHelp(kCliOptions, 18) + R"(
The port opens without flow control. A reply whose length is known (from the request's function
code, with no --expect, or 5 bytes for an exception) ends with its last byte once its check code
holds; any other reply is the bytes that arrive without a pause of 50 ms.
Before each request what is waiting on the line is dropped: bytes that came after their
request's time-out, and bytes still coming when the next request goes, are no reply, and stderr
tells how many were dropped ("kestrion-cli: dropped 9 late bytes"). Ctrl-C or SIGTERM ends a run at once between
requests, and after the reply or the time-out of a request under way.

The summary (on stderr, so that stdout stays the window's log): requests sent, replies,
replies that failed the check, requests without a reply, exception replies, and the response
times' minimum, median and maximum in milliseconds.

Exit status: 0 when every request got a reply that passed the check within the timeout, 1 when
a reply failed the check or did not come, 2 for a usage error, a request with no hexadecimal
digit, a port that does not open or does not take the line settings, or a port whose device
goes away (at once, with the summary; the reason on stderr), 3 with --decode when every reply passed the check but
at least one was an exception reply.

Scan: --scan asks every address of --addresses at every rate and parity of the lists given,
with a harmless request (--scan-with), and prints a table of who answered: the address, the line
settings, the reply or the exception (an exception still means a slave is there) and the
response time. An address that stays silent costs the request's time on the line, 3.5
characters and the turnaround (--turnaround; by default twice the first answer's response time,
100 ms until one came); the scan says on stderr how long it can take before it starts, and shows
its progress there when stderr is a terminal. Ctrl-C ends it with the table so far. Exit status:
0 some slave answered, 1 none did, 2 as above.

Example:
  kestrion-cli --port )" + std::string(kExamplePort) + R"( --baud 19200 01 03 00 00 00 02
)";
}

}  // namespace Kestrion
