#include "tool/slave/SlaveOptions.h"

#include <charconv>
#include <string_view>

#include "tool/slave/ModbusTables.h"

namespace Kestrion {

namespace {

// A whole decimal number in [min, max], nothing around it.
bool ParseNumber(std::string_view text, unsigned long min, unsigned long max, unsigned long& value)
{
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && !text.empty() && value >= min && value <= max;
}

enum class TOption { Device, Pty, Address, Baud, Interval, Verbose, Help, Unknown };

TOption Lookup(std::string_view name)
{
    struct Entry {
        std::string_view Long, Short;
        TOption Option;
    };
    static constexpr Entry entries[] = {
        {"--device", "", TOption::Device},       {"--pty", "", TOption::Pty},
        {"--address", "-a", TOption::Address},   {"--baud", "-b", TOption::Baud},
        {"--interval", "", TOption::Interval},   {"--verbose", "-v", TOption::Verbose},
        {"--help", "-h", TOption::Help},
    };
    for (const Entry& e : entries)
        if (name == e.Long || (!e.Short.empty() && name == e.Short)) return e.Option;
    return TOption::Unknown;
}

bool TakesValue(TOption option) { return option != TOption::Verbose && option != TOption::Help; }

}  // namespace

TSlaveCommandLine ParseSlaveCommandLine(int argc, const char* const argv[])
{
    TSlaveCommandLine line;
    TSlaveOptions& o = line.Options;
    auto fail = [&line](std::string message) {
        line.Error = std::move(message);
        return line;
    };

    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        std::string_view name = arg, value;
        bool inlineValue = false;
        if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            inlineValue = true;
        }
        const TOption option = Lookup(name);
        if (option == TOption::Unknown) return fail("unknown option '" + std::string(arg) + "'");
        if (TakesValue(option) && !inlineValue) {
            if (i + 1 >= argc) return fail("option '" + std::string(name) + "' needs a value");
            value = argv[++i];
        } else if (!TakesValue(option) && inlineValue) {
            return fail("option '" + std::string(name) + "' takes no value");
        }

        unsigned long number = 0;
        switch (option) {
        case TOption::Device:
            if (value.empty()) return fail("--device needs a port name or a path");
            o.Device = value;
            break;
        case TOption::Pty:
            if (value.empty()) return fail("--pty needs a path for the symlink");
            o.PtyLink = value;
            break;
        case TOption::Address:
            if (!ParseNumber(value, 1, 247, number)) return fail("--address must be a number from 1 to 247");
            o.Address = static_cast<unsigned>(number);
            break;
        case TOption::Baud:
            if (!ParseNumber(value, 1, 4000000, number)) return fail("--baud must be a number of bits per second");
            o.Baud = number;
            break;
        case TOption::Interval:
            if (!ParseNumber(value, 1, 10000, number)) return fail("--interval must be a number of milliseconds from 1 to 10000");
            o.Interval = static_cast<unsigned>(number);
            break;
        case TOption::Verbose: o.Verbose = true; break;
        case TOption::Help: o.Help = true; break;
        case TOption::Unknown: break;
        }
    }
    if (o.Help) return line;
    if (o.Device.empty() == o.PtyLink.empty()) return fail("give either --device NAME or --pty PATH");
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
        "  --device NAME     serve on this port: a device name such as ttyUSB0 or COM1, looked up\n"
        "                    in the device directory (/dev, or $ORVANECOMM_DEVICE_DIR), or a path\n"
        "  --pty PATH        make a pseudo-terminal pair and a symlink at PATH to its far end, for\n"
        "                    a master program to open (e.g. --pty /tmp/kestrion/COM1); missing\n"
        "                    folders are made; the symlink is removed at exit\n"
        "  -a, --address N   the slave address served, 1 to 247 (default 1)\n"
        "  -b, --baud N      line speed in bits per second (default 9600); 8 data bits, no\n"
        "                    parity, 1 stop bit (a pseudo-terminal has no speed: the program\n"
        "                    at its far end sets its own)\n"
        "  --interval MS     the silence that ends a request, in milliseconds (default 20)\n"
        "  -v, --verbose     report every frame received and the reply on stderr\n"
        "  -h, --help        show this text\n"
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
