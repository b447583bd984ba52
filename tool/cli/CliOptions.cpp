#include "CliOptions.h"

#include "../ModbusFrame.h"
#include "platform/rtl/SysUtils.h"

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

std::optional<int> BaudIndex(const std::string& text)
{
    const auto rate = Number(text, 1, 0x7FFFFFFF);
    if (!rate) return std::nullopt;
    for (int i = 0; i < static_cast<int>(std::size(kBaudRates)); ++i) {
        if (kBaudRates[i] == *rate) return i;
    }
    return std::nullopt;
}

}  // namespace

TCliParse ParseCliOptions(const std::vector<std::string>& args)
{
    TCliOptions options;
    bool portGiven = false;
    std::vector<std::string> hex;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--") {
            hex.insert(hex.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
            break;
        }
        if (arg.rfind("--", 0) != 0) {
            hex.push_back(arg);
            continue;
        }
        std::string name = arg.substr(2), value;
        bool hasValue = false;
        if (const auto eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
            hasValue = true;
        }
        if (name == "help" || name == "version") {
            if (hasValue) return {std::nullopt, "--" + name + " takes no value"};
            (name == "help" ? options.Help : options.Version) = true;
            continue;
        }
        if (!hasValue) {
            if (i + 1 == args.size()) return {std::nullopt, "--" + name + " needs a value"};
            value = args[++i];
        }
        const auto bad = [&] { return TCliParse{std::nullopt, "invalid value for --" + name + ": '" + value + "'"}; };
        if (name == "port") {
            if (value.empty()) return bad();
            options.Port = Rtl::FromUtf8(value);
            portGiven = true;
        } else if (name == "baud") {
            const auto index = BaudIndex(value);
            if (!index) return {std::nullopt, "--baud must be one of 110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200, 128000, 256000"};
            options.BaudIndex = *index;
        } else if (name == "expect") {
            const auto n = Number(value, 0, kReceiveBufferSize);
            if (!n) return bad();
            options.Expect = *n;
        } else if (name == "count") {
            const auto n = Number(value, 1, 0x7FFFFFFF);
            if (!n) return bad();
            options.Count = *n;
        } else if (name == "interval") {
            const auto n = Number(value, -0x7FFFFFFF - 1, 0x7FFFFFFF);
            if (!n || !IntervalAccepted(static_cast<std::uint32_t>(*n))) return bad();
            options.Interval = static_cast<unsigned>(*n);
        } else if (name == "timeout") {
            const auto n = Number(value, 1, 600000);
            if (!n) return bad();
            options.Timeout = static_cast<unsigned>(*n);
        } else {
            return {std::nullopt, "unknown option --" + name};
        }
    }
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
    return R"(Usage: kestrion-cli --port NAME [--baud N] [--expect N] [--count N] [--interval MS]
                   [--timeout MS] HEX...

Sends a Modbus RTU request over a serial port as Kestrion does, and prints the lines Kestrion
adds to its log: "TX:" with the frame sent, "RX:" with each reply, "[数据校验失败]" after a
reply whose CRC-16 does not check.

The request is the HEX arguments joined by spaces. Its hexadecimal digits (0-9, A-F, a-f) are
paired into bytes and every other character is skipped, so "01 03 00 00 00 01", "010300000001"
and "01,03,00,00,00,01" are one request; an odd last digit is dropped. The CRC-16 (low byte
first) is appended.

Options:
  --port NAME     the port: COM1 ... (a COM<n> entry of $ORVANECOMM_DEVICE_DIR, else
                  /dev/ttyS<n-1>), a device name such as ttyUSB0, or a path such as
                  /dev/ttyUSB0
  --baud N        110, 300, 600, 1200, 2400, 4800, 9600 (default), 14400, 19200, 38400,
                  56000, 57600, 115200, 128000 or 256000; always no parity, 8 data bits,
                  1 stop bit, no flow control
  --expect N      how many bytes to take from each reply, at most 8192; 0 (default) derives
                  them from the function code: FC 1, 2: ceil(q/8)+5; FC 3, 4, 23: 2q+5;
                  FC 5, 6, 21, 22: the request's length; FC 15, 16: 8; FC 20: the request's
                  third byte; FC 43: 128 (q: the request's fifth and sixth bytes). For other
                  codes, and requests too short for q, the tool says "建议填写预计接收的字节数！"
                  on stderr and takes the whole reply. A reply longer than N bytes is cut,
                  and fails its check.
  --count N       how many times to send the request (default 1)
  --interval MS   the least time from one send to the next, 1 to 65000 (default 100); each
                  send waits for its reply or the timeout first
  --timeout MS    how long to wait for each reply (default 1000)
  --help          this text
  --version       the version

A reply is the bytes that arrive without a pause of 50 ms.

Exit status: 0 when every request got a reply that passed the check within the timeout, 1 when
a reply failed the check or did not come, 2 for a usage error, a request with no hexadecimal
digit, a port that does not open, or a port whose device goes away (at once; the reason on
stderr).

Example:
  kestrion-cli --port ttyUSB0 --baud 19200 01 03 00 00 00 02
)";
}

}  // namespace Kestrion
