/*
 * Tests the slave tool's command-line parser. Each case builds an argument vector behind a program
 * name, passes it to ParseSlaveCommandLine, and checks either the parsed options or the exact text
 * in Error. Options are tried in the separate-value, "=value" and short forms. Where an option is
 * given twice, the last one counts. A help request succeeds without a port. The usage text is
 * checked to list the line-mode options.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "tool/slave/SlaveOptions.h"

using namespace Kestrion;

namespace {

// Puts a program name in front so the given arguments begin at the second slot, as on a real
// command line. The vector holds only pointers to the literals, which outlive the call.
TSlaveCommandLine Parse(std::initializer_list<const char*> args)
{
    std::vector<const char*> argv{"kestrion-slave"};
    argv.insert(argv.end(), args.begin(), args.end());
    // argv.data() points into the local vector, so it stays valid only for this call; the size is
    // cast to int for the argc-style parameter.
    return ParseSlaveCommandLine(static_cast<int>(argv.size()), argv.data());
}

}  // namespace

TEST(SlaveOptionsTest, Defaults)
{
    // Only the port is given, so every other field shows its default: address list {1}, 9600 baud
    // 8N1, interval 0 and all flags off.
    const TSlaveCommandLine line = Parse({"--device", "ttyUSB0"});
    ASSERT_EQ(line.Error, "");
    EXPECT_EQ(line.Options.Device, "ttyUSB0");
    EXPECT_EQ(line.Options.PtyLink, "");
    EXPECT_EQ(line.Options.Addresses, std::vector<unsigned>{1});
    EXPECT_EQ(LineText(line.Options.Line), "9600 baud 8N1");
    EXPECT_EQ(line.Options.Interval, 0u);  // the line's own frame silence
    EXPECT_EQ(line.Options.MapFile, "");
    EXPECT_FALSE(line.Options.Strict);
    EXPECT_FALSE(line.Options.Verbose);
    EXPECT_FALSE(line.Options.Help);
}

TEST(SlaveOptionsTest, ThePortUnderEitherName)
{
    for (const char* name : {"--port", "--device"}) {
        const TSlaveCommandLine line = Parse({name, "ttyUSB0"});
        ASSERT_EQ(line.Error, "") << name;
        EXPECT_EQ(line.Options.Device, "ttyUSB0") << name;
    }
    // --port and --device fill the same Device field, so the later --device COM2 replaces COM1.
    EXPECT_EQ(Parse({"--port=COM1", "--device", "COM2"}).Options.Device, "COM2");  // the last one given counts
}

TEST(SlaveOptionsTest, EveryOptionInBothForms)
{
    // The three command lines mix long, "=value" and short forms in different orders, and each
    // must yield identical options.
    for (const auto& line : {Parse({"--pty", "/tmp/k/COM1", "--address", "17", "--baud", "115200", "--interval", "35", "--verbose",
                                    "--parity", "even", "--data-bits", "7", "--stop-bits", "2", "--map", "m.txt", "--strict"}),
                             Parse({"--pty=/tmp/k/COM1", "--address=17", "--baud=115200", "--interval=35", "-v", "--parity=even",
                                    "--data-bits=7", "--stop-bits=2", "--map=m.txt", "--strict"}),
                             Parse({"-a", "17", "-b", "115200", "--interval", "35", "--pty", "/tmp/k/COM1", "--verbose", "--map",
                                    "m.txt", "--strict", "--stop-bits", "2", "--data-bits", "7", "--parity", "even"})}) {
        ASSERT_EQ(line.Error, "");
        EXPECT_EQ(line.Options.PtyLink, "/tmp/k/COM1");
        // Device stays empty because the pty link was chosen; giving both is an error in
        // UsageErrorsNameTheProblem.
        EXPECT_EQ(line.Options.Device, "");
        EXPECT_EQ(line.Options.Addresses, std::vector<unsigned>{17});
        // 7 data bits, even parity and 2 stop bits are printed as "7E2".
        EXPECT_EQ(LineText(line.Options.Line), "115200 baud 7E2");
        EXPECT_EQ(line.Options.Interval, 35u);
        EXPECT_EQ(line.Options.MapFile, "m.txt");
        EXPECT_TRUE(line.Options.Strict);
        EXPECT_TRUE(line.Options.Verbose);
    }
}

TEST(SlaveOptionsTest, LineSettingsAndAddressLists)
{
    // Each case pairs extra arguments with the expected line text and address list.
    const struct {
        std::initializer_list<const char*> args;
        const char* line;
        std::vector<unsigned> addresses;
    } cases[] = {
        {{"--parity", "none"}, "9600 baud 8N1", {1}},
        {{"--parity", "odd", "-b", "19200"}, "19200 baud 8O1", {1}},
        {{"--parity", "mark", "-b", "921600"}, "921600 baud 8M1", {1}},
        {{"--parity", "space", "--data-bits", "7"}, "9600 baud 7S1", {1}},
        {{"--stop-bits", "2", "-b", "250000"}, "250000 baud 8N2", {1}},
        {{"-a", "1,2,17"}, "9600 baud 8N1", {1, 2, 17}},
        {{"-a", "247,1", "-a", "5"}, "9600 baud 8N1", {5}},  // the last one given counts
    };
    for (const auto& c : cases) {
        // --device COM1 comes first so every case has a port; the program name is then inserted at
        // the front.
        std::vector<const char*> args{"--device", "COM1"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.insert(args.begin(), "kestrion-slave");
        const TSlaveCommandLine line = ParseSlaveCommandLine(static_cast<int>(args.size()), args.data());
        // The expected line text labels a failure, since it differs for most cases.
        ASSERT_EQ(line.Error, "") << c.line;
        EXPECT_EQ(LineText(line.Options.Line), c.line);
        EXPECT_EQ(line.Options.Addresses, c.addresses) << c.line;
    }
}

// The accepted bounds are addresses 1 and 247, interval 1 and 10000, and baud 4000000; 4000001 is
// rejected below.
TEST(SlaveOptionsTest, RangeEnds)
{
    EXPECT_EQ(Parse({"--device", "COM1", "-a", "247"}).Options.Addresses, std::vector<unsigned>{247});
    EXPECT_EQ(Parse({"--device", "COM1", "-a", "1"}).Options.Addresses, std::vector<unsigned>{1});
    EXPECT_EQ(Parse({"--device", "COM1", "--interval", "1"}).Options.Interval, 1u);
    EXPECT_EQ(Parse({"--device", "COM1", "--interval", "10000"}).Options.Interval, 10000u);
    EXPECT_EQ(Parse({"--device", "COM1", "-b", "250000"}).Options.Line.Baud, 250000ul);
    EXPECT_EQ(Parse({"--device", "COM1", "-b", "4000000"}).Options.Line.Baud, 4000000ul);
}

TEST(SlaveOptionsTest, LineModes)
{
    // "--rs485-delays=1,2" splits into 1 before and 2 after.
    const TSlaveCommandLine line = Parse({"--device", "ttyUSB0", "--rs485", "--rs485-delays=1,2", "--low-latency"});
    ASSERT_EQ(line.Error, "");
    EXPECT_TRUE(line.Options.Line.Rs485);
    EXPECT_EQ(line.Options.Line.Rs485DelayBefore, 1u);
    EXPECT_EQ(line.Options.Line.Rs485DelayAfter, 2u);
    EXPECT_TRUE(line.Options.Line.LowLatency);
    // The trailing spaces keep "--rs485 " from matching inside "--rs485-delays" in the usage text.
    for (const char* option : {"--rs485 ", "--rs485-delays BEFORE,AFTER", "--low-latency "})
        EXPECT_NE(SlaveUsage().find(option), std::string::npos) << option;
}

TEST(SlaveOptionsTest, HelpNeedsNoPort)
{
    // Help wins even with no port, and "-h" after "--device x" still sets Help with no error.
    for (const auto& line : {Parse({"--help"}), Parse({"-h"}), Parse({"--device", "x", "-h"})}) {
        EXPECT_EQ(line.Error, "");
        EXPECT_TRUE(line.Options.Help);
    }
}

TEST(SlaveOptionsTest, UsageErrorsNameTheProblem)
{
    // Each case keeps the whole parse result and the exact message it must carry.
    struct Case {
        TSlaveCommandLine line;
        const char* error;
    } cases[] = {
        {Parse({}), "give either --port NAME or --pty PATH"},
        {Parse({"--device", "a", "--pty", "b"}), "give either --port NAME or --pty PATH"},
        {Parse({"--port", "a", "--pty", "b"}), "give either --port NAME or --pty PATH"},
        {Parse({"--device"}), "option '--device' needs a value"},
        {Parse({"--device="}), "--device needs a port name or a path"},
        {Parse({"--port="}), "--port needs a port name or a path"},
        {Parse({"--pty", ""}), "--pty needs a path for the symlink"},
        {Parse({"--device", "a", "-a", "0"}), "--address must be a number from 1 to 247"},
        {Parse({"--device", "a", "-a", "248"}), "--address must be a number from 1 to 247"},
        {Parse({"--device", "a", "-a", "1x"}), "--address must be a number from 1 to 247"},
        {Parse({"--device", "a", "-a", "-1"}), "--address must be a number from 1 to 247"},
        {Parse({"--device", "a", "-a", " 1"}), "--address must be a number from 1 to 247"},
        {Parse({"--device", "a", "--baud", "0"}), "--baud must be a number of bits per second"},
        {Parse({"--device", "a", "--baud", "fast"}), "--baud must be a number of bits per second"},
        {Parse({"--device", "a", "--baud", "99999999999999999999999"}), "--baud must be a number of bits per second"},
        {Parse({"--device", "a", "--interval", "0"}), "--interval must be a number of milliseconds from 1 to 10000"},
        {Parse({"--device", "a", "--interval", "10001"}), "--interval must be a number of milliseconds from 1 to 10000"},
        {Parse({"--device", "a", "-a", "1,"}), "--address must be a number from 1 to 247"},
        {Parse({"--device", "a", "-a", ",1"}), "--address must be a number from 1 to 247"},
        {Parse({"--device", "a", "-a", "1,248"}), "--address must be a number from 1 to 247"},
        {Parse({"--device", "a", "-a", "1;2"}), "--address must be a number from 1 to 247"},
        {Parse({"--device", "a", "--baud", "4000001"}), "--baud must be a number of bits per second"},
        {Parse({"--device", "a", "--parity", "Even"}), "--parity must be none, even, odd, mark or space"},
        {Parse({"--device", "a", "--parity", "e"}), "--parity must be none, even, odd, mark or space"},
        {Parse({"--device", "a", "--data-bits", "6"}), "--data-bits must be 7 or 8"},
        {Parse({"--device", "a", "--data-bits", "9"}), "--data-bits must be 7 or 8"},
        {Parse({"--device", "a", "--stop-bits", "1.5"}), "--stop-bits must be 1 or 2"},
        {Parse({"--device", "a", "--stop-bits", "0"}), "--stop-bits must be 1 or 2"},
        {Parse({"--device", "a", "--map", ""}), "--map needs a file"},
        {Parse({"--device", "a", "--verbose=1"}), "option '--verbose' takes no value"},
        {Parse({"--device", "a", "--strict=yes"}), "option '--strict' takes no value"},
        {Parse({"--device", "a", "--low-latency=1"}), "option '--low-latency' takes no value"},
        {Parse({"--device", "a", "--rs485-delays", "1;2"}),
         "--rs485-delays must be BEFORE,AFTER in milliseconds, 0 to 100 each"},
        {Parse({"--device", "a", "--speed", "9600"}), "unknown option '--speed'"},
        {Parse({"--device", "a", "ttyUSB1"}), "unknown option 'ttyUSB1'"},
        {Parse({"--device", "a", "-x"}), "unknown option '-x'"},
    };
    // Messages are compared exactly, so changing the wording of any error breaks these cases.
    // Parity names are case-sensitive ("Even" fails), a leading space or sign in an address fails,
    // and a stray word such as ttyUSB1 is reported as an unknown option.
    for (const auto& c : cases) EXPECT_EQ(c.line.Error, c.error);
}
