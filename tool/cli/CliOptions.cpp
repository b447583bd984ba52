#include "tool/cli/CliOptions.h"

#include "tool/common/ModbusFrame.h"
#include "tool/common/OptionReader.h"
#include "platform/rtl/SysUtils.h"

using Rtl::Exception;
using Rtl::StrToInt;

namespace Kestrion {

namespace {

// A whole number by the tool's own conversion, within [low, high].
std::optional<int> Number(const std::string& text, int low, int high)
{
    try {
        const int value = StrToInt(Rtl::FromUtf8(text));
        if (value >= low && value <= high) return value;
    } catch (const Exception&) {
    }
    return std::nullopt;
}

enum TCliOption { optPort, optExpect, optCount, optInterval, optTimeout, optDecode, optFormat, optTiming, optHelp, optVersion };

constexpr TOptionSpec kCliOptions[] = {
    {optPort, "--port", "", "NAME",
     "the port: COM1 ... (a COM<n> entry of $ORVANECOMM_DEVICE_DIR, else\n"
     "/dev/ttyS<n-1>), a device name such as ttyUSB0, a path such as\n"
     "/dev/ttyUSB0, or a port on another machine: rfc2217://HOST:PORT or\n"
     "tcp://HOST:PORT (see docs/API.md)"},
    LineOptionSpec(optLineBaud, false),
    LineOptionSpec(optLineParity, false),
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
    {optCount, "--count", "", "N",
     "how many times to send the request (default 1); 0 sends until Ctrl-C or\n"
     "SIGTERM. Above 1, and for 0, a summary ends the run, on stderr"},
    {optInterval, "--interval", "", "MS",
     "the least time from one send to the next, 1 to 65000 (default 100); each\n"
     "send waits for its reply or the timeout first"},
    {optTimeout, "--timeout", "", "MS", "how long to wait for each reply (default 1000)"},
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
    {optHelp, "--help", "", "", "this text"},
    {optVersion, "--version", "", "", "the version"},
};

constexpr TOptionWording kCliWording = {
    [](std::string_view, std::string_view name) { return "unknown option " + std::string(name); },
    [](std::string_view name) { return std::string(name) + " needs a value"; },
    [](std::string_view name) { return std::string(name) + " takes no value"; },
};

}  // namespace

TCliParse ParseCliOptions(const std::vector<std::string>& args)
{
    TCliOptions options;
    bool portGiven = false;
    std::vector<std::string> hex;
    const auto visit = [&](const TOptionSpec* option, std::string_view text) -> std::string {
        if (option == nullptr) {
            hex.emplace_back(text);
            return {};
        }
        const std::string value(text);
        const std::string bad = "invalid value for " + std::string(option->Long) + ": '" + value + "'";
        switch (option->Id) {
        case optPort:
            if (value.empty()) return bad;
            options.Port = Rtl::FromUtf8(value);
            portGiven = true;
            break;
        case optExpect: {
            const auto n = Number(value, 0, kReceiveBufferSize);
            if (!n) return bad;
            options.Expect = *n;
            break;
        }
        case optCount: {
            const auto n = Number(value, 0, 0x7FFFFFFF);
            if (!n) return bad;
            options.Count = *n;
            break;
        }
        case optInterval: {
            const auto n = Number(value, -0x7FFFFFFF - 1, 0x7FFFFFFF);
            if (!n || !IntervalAccepted(static_cast<std::uint32_t>(*n))) return bad;
            options.Interval = static_cast<unsigned>(*n);
            break;
        }
        case optTimeout: {
            const auto n = Number(value, 1, 600000);
            if (!n) return bad;
            options.Timeout = static_cast<unsigned>(*n);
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
        default: return ReadLineOption(static_cast<TLineOption>(option->Id), value, options.Line);
        }
        return {};
    };
    const std::vector<std::string_view> views(args.begin(), args.end());
    if (std::string fault = ReadOptions({kCliOptions, true, kCliWording}, views, visit); !fault.empty())
        return {std::nullopt, std::move(fault)};
    if (options.Help || options.Version) return {options, {}};
    if (!portGiven) return {std::nullopt, "--port is required"};
    if (hex.empty()) return {std::nullopt, "no request given (HEX...)"};
    std::string joined;
    for (const auto& h : hex) joined += (joined.empty() ? "" : " ") + h;
    options.Request = Rtl::FromUtf8(joined);
    return {options, {}};
}

std::string CliUsage()
{
    return R"(Usage: kestrion-cli --port NAME [--baud N] [--parity P] [--data-bits N] [--stop-bits N]
                   [--rs485] [--rs485-delays BEFORE,AFTER] [--low-latency]
                   [--expect N] [--count N] [--interval MS] [--timeout MS] [--decode]
                   [--format F] [--timing] HEX...

Sends a Modbus RTU request over a serial port as Kestrion does, and prints the lines Kestrion
adds to its log: "TX:" with the frame sent, "RX:" with each reply, "[数据校验失败]" after a
reply whose CRC-16 does not check.

The request is the HEX arguments joined by spaces. Its hexadecimal digits (0-9, A-F, a-f) are
paired into bytes and every other character is skipped, so "01 03 00 00 00 01", "010300000001"
and "01,03,00,00,00,01" are one request; an odd last digit is dropped. The CRC-16 (low byte
first) is appended.

Options:
)" + OptionHelp(kCliOptions, 18) + R"(
The port opens without flow control. A reply is the bytes that arrive without a pause of 50 ms.

The summary (on stderr, so that stdout stays the window's log): requests sent, replies,
replies that failed the check, requests without a reply, exception replies, and the response
times' minimum, median and maximum in milliseconds.

Exit status: 0 when every request got a reply that passed the check within the timeout, 1 when
a reply failed the check or did not come, 2 for a usage error, a request with no hexadecimal
digit, a port that does not open or does not take the line settings, or a port whose device
goes away (at once; the reason on stderr), 3 with --decode when every reply passed the check but
at least one was an exception reply.

Example:
  kestrion-cli --port ttyUSB0 --baud 19200 01 03 00 00 00 02
)";
}

}  // namespace Kestrion
