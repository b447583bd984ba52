/*
 * Parses kestrion-slave's command line into TSlaveOptions and builds its help text. kSlaveOptions
 * lists each option with its id, names, value word and help. ReadOptions walks the arguments and
 * hands options to the visit lambda, and any non-empty string the lambda returns becomes the
 * command line's error. The command line is then checked as a whole. SlaveUsage joins the system's
 * words, the options' help and the fixed description of tables, map file, framing and answers.
 */
#include "tool/slave/SlaveOptions.h"

#include <string_view>
#include <vector>

#include "tool/slave/ModbusTables.h"
#include "tool/slave/SlaveSystem.h"

namespace Kestrion {

namespace {

// Ids for the options handled by the cases below; line settings use their own ids and reach
// ReadLineOption through the default case.
enum TSlaveOption { optDevice, optPty, optAddress, optInterval, optStrict, optMap, optVerbose, optHelp };

// --pty takes its help from kSlaveSystemWords, whose PtyHelp is empty on a system that refuses the
// option.
const TOptionSpec kSlaveOptions[] = {
    PortOptionSpec(optDevice),
    PortOtherNameSpec(optDevice),
    {optPty, "--pty", "", "PATH", kSlaveSystemWords.PtyHelp},
    {optAddress, "--address", "-a", "N[,N...]",
     "the slave addresses served, 1 to 247 each (default 1); e.g. -a 1,2,17\n"
     "serves three slaves over the same tables"},
    LineOptionSpec(optLineBaud, true),
    LineOptionSpec(optLineParity, false),
    LineOptionSpec(optLineDataBits, false),
    LineOptionSpec(optLineStopBits, false),
    LineOptionSpec(optLineRs485, false),
    LineOptionSpec(optLineRs485Delays, false),
    LineOptionSpec(optLineLowLatency, false),
    {optInterval, "--interval", "", "MS",
     "the silence that ends a request, in milliseconds, instead of the\n"
     "line's own (see Framing)"},
    {optStrict, "--strict", "", "",
     "frame by the silence alone, as the serial line's rules say (see\n"
     "Framing): for testing a master's timing"},
    {optMap, "--map", "", "FILE", "start from the content that FILE gives (see Map file)"},
    {optVerbose, "--verbose", "-v", "", "report every frame received and the reply on stderr"},
    {optHelp, "--help", "-h", "", "show this text"},
};

}  // namespace

TSlaveCommandLine ParseSlaveCommandLine(int argc, const char* const argv[])
{
    TSlaveCommandLine line;
    TSlaveOptions& o = line.Options;
    // Takes one option and its value and returns the fault as text, empty when the value is taken.
    // Each case assigns rather than adds, so a repeated option keeps its last value.
    const auto visit = [&o](const TOptionSpec* option, std::string_view value) -> std::string {
        unsigned long number = 0;
        switch (option->Id) {
        case optDevice:
            if (value.empty()) return std::string(option->Long) + " needs a port name or a path";
            o.Device = value;
            break;
        case optPty:
            // The refusal is checked before the value, so where --pty is refused every path gets
            // the same fault.
            if (!kSlaveSystemWords.PtyRefusal.empty()) return std::string(kSlaveSystemWords.PtyRefusal);
            if (value.empty()) return "--pty needs a path for the symlink";
            o.PtyLink = value;
            break;
        case optAddress:
            // Cleared first, so --address replaces the default 1 and any earlier list instead of
            // adding to it.
            o.Addresses.clear();
            // Splits on commas. For "1,2,17" the pieces 1, 2 and 17 are each range-checked and
            // appended in order. One bad piece rejects the whole option, and repeated addresses
            // are kept as given.
            for (std::string_view rest = value;;) {
                const auto comma = rest.find(',');
                if (!WholeNumber(rest.substr(0, comma), 1, 247, number)) return "--address must be a number from 1 to 247";
                o.Addresses.push_back(static_cast<unsigned>(number));
                if (comma == std::string_view::npos) break;
                // Drops the piece just taken and its comma; when no comma was left, the loop has
                // already ended above.
                rest.remove_prefix(comma + 1);
            }
            break;
        case optInterval:
            // Starts at 1 because 0 in Interval means the line's own silence.
            if (!WholeNumber(value, 1, 10000, number)) return "--interval must be a number of milliseconds from 1 to 10000";
            o.Interval = static_cast<unsigned>(number);
            break;
        case optMap:
            if (value.empty()) return "--map needs a file";
            o.MapFile = value;
            break;
        case optStrict: o.Strict = true; break;
        case optVerbose: o.Verbose = true; break;
        case optHelp: o.Help = true; break;
        // Every other id is a line setting, read into o.Line.
        default: return ReadLineOption(static_cast<TLineOption>(option->Id), value, o.Line);
        }
        return {};
    };
    // argv[0], the program's name, is skipped.
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    line.Error = ReadOptions({kSlaveOptions, false, kQuotedWording}, args, visit);
    // With --help the remaining check is skipped, so "-h" alone is a sound command line.
    if (!line.Error.empty() || o.Help) return line;
    // Fails both when neither is given (nothing to serve) and when both are given (two things to
    // serve).
    if (o.Device.empty() == o.PtyLink.empty()) line.Error = kSlaveSystemWords.NothingToServe;
    return line;
}

std::string SlaveUsage()
{
    // Ties the help's "0 to 9999" wording to the table size: changing the size breaks the build
    // until the text follows.
    static_assert(TModbusTables::Size == 10000, "the help text names the table size");
    return std::string(kSlaveSystemWords.Intro) +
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
        "Map file (--map): one value a line, \"TABLE ADDRESS = VALUE\", TABLE one of coil,\n"
        "discrete, holding, input (input registers); ADDRESS 0 to 9999; VALUE 0 or 1 for coil and\n"
        "discrete, 0 to 65535 or 0x0000 to 0xFFFF for registers. \"#\" starts a comment; blank\n"
        "lines are skipped. E.g. \"holding 100 = 1234\", \"coil 7 = 1\". A line that is not one\n"
        "of these is refused with its number, and nothing is served.\n"
        "\n"
        "Framing: a request ends when no byte has arrived for 3.5 character times after its\n"
        "last byte (a character: start bit, data bits, parity bit, stop bits; at 9600 baud 8N1\n"
        "3.65 ms, 8E1 4.01 ms; above 19200 baud 1.75 ms), timed from that byte's arrival, so\n"
        "frames 4 ms apart stay apart. A gap of 1.5 to 3.5 character times inside a request,\n"
        "which the rules call a fault, is tolerated: the request stays whole. A byte's time is\n"
        "when the program reads it, which a busy system can delay; so a request read on its own\n"
        "after bytes that fail their check is served even when its time says it came sooner\n"
        "than the silence, and a request of ours at the end of bytes that came with it, when its\n"
        "check code holds, is parted from them and served. --interval MS replaces that silence.\n"
        "With --strict the silence alone frames: bytes without a silence between them are one\n"
        "frame, and one whose check code fails is dropped whole, unanswered, so a master that\n"
        "leaves too short a gap before its request gets no reply.\n"
        "\n"
        "Answers: exception 01 for any other function code; 02 when the start address plus the\n"
        "quantity runs past address 9999; 03 for a quantity out of the protocol's limits (reads\n"
        "of bits 1-2000, of registers 1-125; writes of coils 1-1968, of registers 1-123;\n"
        "function 23 reads 1-125 and writes 1-121), a byte count that does not match the\n"
        "quantity, a request whose length does not fit its function, or a coil value other\n"
        "than 0000 or FF00. Silence for another address, for a frame whose CRC fails and for\n"
        "one longer than 256 bytes, which no serial-line frame is.\n"
        "Address 0 (broadcast): the request is carried out, and no reply is sent.\n"
        "\n"
        "Once it serves, it says so on stderr: \"kestrion-slave: slave N on PORT ...\".\n"
        + std::string(kSlaveSystemWords.ExitStatus);
}

}  // namespace Kestrion
