/*
 * Turns orvane-bus's arguments into TBusOptions through a table of option specs and a visitor that
 * checks each value. The table holds this tool's own options and the shared line-setting specs;
 * ReadOptions walks the arguments and calls the visitor, which returns an error text or an empty
 * one to accept. The text ReadOptions returns becomes the command line's error. The required
 * options are checked only after that and only when --help was not given, so --help works on its
 * own.
 */
#include "tool/bus/BusOptions.h"

#include <string_view>

namespace Kestrion {

namespace {

// These ids must differ from the line options' ids, or a line option would land in one of these
// cases instead of the default branch.
enum TBusOption { optMembers, optLink, optPrefix, optNoise, optSeed, optVerbose, optHelp };

// The --noise example follows from 8 bytes of 8 bits at 0.001 each: 0.064 expected flips, about
// one frame in sixteen.
const TOptionSpec kBusOptions[] = {
    {optMembers, "--members", "-n", "N", "how many members share the line, 2 to 32"},
    {optLink, "--link", "", "DIR",
     "make the members' symlinks DIR/1 ... DIR/N, leading to their\n"
     "pseudo-terminals; missing folders are made, the symlinks removed at exit"},
    {optPrefix, "--prefix", "", "TEXT",
     "name the symlinks DIR/TEXT1 ... DIR/TEXTN instead (--prefix COM gives\n"
     "COM names, for ORVANECOMM_DEVICE_DIR=DIR)"},
    LineOptionSpec(optLineBaud, true),
    LineOptionSpec(optLineParity, false),
    LineOptionSpec(optLineDataBits, false),
    LineOptionSpec(optLineStopBits, false),
    {optNoise, "--noise", "", "RATE",
     "flip each bit on the line with this chance, 0 to 1 (default 0);\n"
     "e.g. 0.001 damages about one eight-byte frame in sixteen"},
    {optSeed, "--seed", "", "N", "start the noise from this seed (0 to 4294967295), to repeat a run"},
    {optVerbose, "--verbose", "-v", "", "log each member's writes and collisions with their times on stderr"},
    {optHelp, "--help", "-h", "", "show this text"},
};

}  // namespace

TBusCommandLine ParseBusCommandLine(const std::vector<std::string_view>& args)
{
    TBusCommandLine line;
    TBusOptions& o = line.Options;
    const auto visit = [&o](const TOptionSpec* option, std::string_view value) -> std::string {
        switch (option->Id) {
        case optMembers: {
            unsigned long members = 0;
            // The error text repeats 32 literally; it must change along with kMaxBusMembers.
            if (!WholeNumber(value, 2, kMaxBusMembers, members)) return "--members must be a number from 2 to 32";
            o.Members = static_cast<unsigned>(members);
            break;
        }
        case optLink:
            // An empty folder is refused, so an empty LinkDir can later mean that --link was not
            // given.
            if (value.empty()) return "--link needs a folder";
            o.LinkDir = value;
            break;
        case optPrefix:
            // The prefix becomes part of each symlink's file name; a '/' would put the symlinks in
            // another folder.
            if (value.find('/') != std::string_view::npos) return "--prefix must not hold a '/'";
            o.Prefix = value;
            break;
        case optNoise:
            // The 0 to 1 range also meets what std::bernoulli_distribution requires of its
            // probability.
            if (!DecimalNumber(value, 0, 1, o.Noise)) return "--noise must be a rate from 0 to 1";
            break;
        case optSeed: {
            unsigned long seed = 0;
            // 4294967295 is the largest uint32_t, so the cast keeps every accepted value.
            if (!WholeNumber(value, 0, 4294967295u, seed)) return "--seed must be a number from 0 to 4294967295";
            o.Seed = static_cast<std::uint32_t>(seed);
            break;
        }
        case optVerbose: o.Verbose = true; break;
        case optHelp: o.Help = true; break;
        // Every other id is a line option: ReadLineOption fills o.Line and returns its own error
        // text.
        default: return ReadLineOption(static_cast<TLineOption>(option->Id), value, o.Line);
        }
        // An empty text tells ReadOptions that the value was accepted.
        return {};
    };
    line.Error = ReadOptions({kBusOptions, false, kQuotedWording}, args, visit);
    // A parse error or --help returns before the required options are checked.
    if (!line.Error.empty() || o.Help) return line;
    // Zero means --members was not given, since an accepted count starts at 2.
    if (o.Members == 0) line.Error = "--members N is required";
    else if (o.LinkDir.empty()) line.Error = "--link DIR is required";
    return line;
}

std::string BusUsage()
{
    // Built by concatenation so that the options' help comes from the same table the parser reads.
    return
        "Usage: orvane-bus --members N --link DIR [options]\n"
        "\n"
        "A virtual RS-485 multi-drop line for trying Modbus RTU programs without hardware: N\n"
        "pseudo-terminals that share one line. Every byte that one member writes reaches every\n"
        "other member (not itself), at the pace of the line settings: each byte takes one\n"
        "character time (start bit, data bits, parity bit, stop bits), and a member's bytes\n"
        "leave one after another from when it wrote them, so the silences between frames are\n"
        "the ones the writers made and a slave's 3.5-character framing means what it does on a\n"
        "cable. Bytes of two members that are on the line at the same time collide: the others\n"
        "receive them garbled (each such byte with all its bits changed). A member that writes\n"
        "faster than the line carries is held back, as a serial port's transmitter would hold\n"
        "it; a member whose program does not read loses what does not fit its input.\n"
        "\n"
        "The line settings set only the pace: the programs on the members set their own (a\n"
        "pseudo-terminal carries bytes whatever its settings). It runs until Ctrl-C or SIGTERM.\n"
        "\n"
        + OptionHelp(kBusOptions, 20) +
        "\n"
        "Example: orvane-bus --members 3 --link /tmp/bus --baud 9600, then\n"
        "  kestrion-slave --device /tmp/bus/1 -a 1    kestrion-slave --device /tmp/bus/2 -a 2\n"
        "  kestrion-cli --port /tmp/bus/3 --decode \"01 03 00 00 00 02\"\n"
        "\n"
        "Exit status: 0 stopped by a signal, 2 a fault on the command line or a member that\n"
        "cannot be made (nothing is left behind).\n";
}

}  // namespace Kestrion
