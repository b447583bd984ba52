#include "SlaveOptions.h"

#include <charconv>
#include <string_view>
#include <vector>

#include "ModbusTables.h"
#include "tool/common/OptionReader.h"

namespace Kestrion {

namespace {

// A whole decimal number in [min, max], nothing around it.
bool ParseNumber(std::string_view text, unsigned long min, unsigned long max, unsigned long& value)
{
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && !text.empty() && value >= min && value <= max;
}

enum TSlaveOption { optDevice, optPty, optAddress, optBaud, optInterval, optVerbose, optHelp };

constexpr TOptionSpec kSlaveOptions[] = {
    {optDevice, "--device", "", "NAME",
     "serve on this port: a device name such as ttyUSB0 or COM1, looked up\n"
     "in the device directory (/dev, or $ORVANECOMM_DEVICE_DIR), or a path"},
    {optPty, "--pty", "", "PATH",
     "make a pseudo-terminal pair and a symlink at PATH to its far end, for\n"
     "a master program to open (e.g. --pty /tmp/kestrion/COM1); missing\n"
     "folders are made; the symlink is removed at exit"},
    {optAddress, "--address", "-a", "N", "the slave address served, 1 to 247 (default 1)"},
    {optBaud, "--baud", "-b", "N",
     "line speed in bits per second (default 9600); 8 data bits, no\n"
     "parity, 1 stop bit (a pseudo-terminal has no speed: the program\n"
     "at its far end sets its own)"},
    {optInterval, "--interval", "", "MS", "the silence that ends a request, in milliseconds (default 20)"},
    {optVerbose, "--verbose", "-v", "", "report every frame received and the reply on stderr"},
    {optHelp, "--help", "-h", "", "show this text"},
};

constexpr TOptionWording kSlaveWording = {
    [](std::string_view arg, std::string_view) { return "unknown option '" + std::string(arg) + "'"; },
    [](std::string_view name) { return "option '" + std::string(name) + "' needs a value"; },
    [](std::string_view name) { return "option '" + std::string(name) + "' takes no value"; },
};

}  // namespace

TSlaveCommandLine ParseSlaveCommandLine(int argc, const char* const argv[])
{
    TSlaveCommandLine line;
    TSlaveOptions& o = line.Options;
    const auto visit = [&o](const TOptionSpec* option, std::string_view value) -> std::string {
        unsigned long number = 0;
        switch (static_cast<TSlaveOption>(option->Id)) {
        case optDevice:
            if (value.empty()) return "--device needs a port name or a path";
            o.Device = value;
            break;
        case optPty:
            if (value.empty()) return "--pty needs a path for the symlink";
            o.PtyLink = value;
            break;
        case optAddress:
            if (!ParseNumber(value, 1, 247, number)) return "--address must be a number from 1 to 247";
            o.Address = static_cast<unsigned>(number);
            break;
        case optBaud:
            if (!ParseNumber(value, 1, 4000000, number)) return "--baud must be a number of bits per second";
            o.Baud = number;
            break;
        case optInterval:
            if (!ParseNumber(value, 1, 10000, number)) return "--interval must be a number of milliseconds from 1 to 10000";
            o.Interval = static_cast<unsigned>(number);
            break;
        case optVerbose: o.Verbose = true; break;
        case optHelp: o.Help = true; break;
        }
        return {};
    };
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    line.Error = ReadOptions({kSlaveOptions, false, kSlaveWording}, args, visit);
    if (!line.Error.empty() || o.Help) return line;
    if (o.Device.empty() == o.PtyLink.empty()) line.Error = "give either --device NAME or --pty PATH";
    return line;
}

std::string SlaveUsage()
{
    static_assert(TModbusTables::Size == 10000, "the help text names the table size");
    return
        "Usage: kestrion-slave (--device NAME | --pty PATH) [options]\n"
        "\n"
        "A Modbus RTU slave simulator. It serves one slave address over a serial port, or over a\n"
        "pseudo-terminal that it makes itself, until it is stopped with Ctrl-C or SIGTERM.\n"
        "\n"
        + OptionHelp(kSlaveOptions, 20) +
        "\n"
        "Served: function codes 1, 2, 3, 4, 5, 6, 15, 16 and 23 over four tables, each with the\n"
        "addresses 0 to 9999 (protocol addresses, from 0; mbpoll's -0 uses them, its default\n"
        "references are these plus 1). At start:\n"
        "  coil i             on when i is even          (01 01 00 00 00 08 reads 55)\n"
        "  discrete input i   on when i is a multiple of 3 (8 inputs from 0 read 49)\n"
        "  holding register i = i                        (register 5 holds 0x0005)\n"
        "  input register i   = 0x1000 + i               (register 5 holds 0x1005)\n"
        "Writes change the tables until the program ends.\n"
        "\n"
        "Answers: exception 01 for any other function code; 02 when the start address plus the\n"
        "quantity runs past address 9999; 03 for a quantity out of the protocol's limits (reads\n"
        "of bits 1-2000, of registers 1-125; writes of coils 1-1968, of registers 1-123;\n"
        "function 23 reads 1-125 and writes 1-121), a byte count that does not match the\n"
        "quantity, a request whose length does not fit its function, or a coil value other\n"
        "than 0000 or FF00. Silence for another address and for a frame whose CRC fails.\n"
        "Address 0 (broadcast): the request is carried out, and no reply is sent.\n"
        "\n"
        "Once it serves, it says so on stderr: \"kestrion-slave: slave N on PORT ...\".\n"
        "Exit status: 0 after Ctrl-C or SIGTERM, 1 when the port or the pseudo-terminal cannot\n"
        "be set up, 2 for a usage error.\n";
}

}  // namespace Kestrion
