/*
 * Tests ParseSlaveCommandLine, which returns the options together with an error text and does not
 * throw. The tests cover defaults and the separate-value, "=" and short forms of each option. They
 * also cover the inclusive ends of each range, help without a port, and the exact message for each
 * kind of usage error.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "tool/slave/SlaveOptions.h"

using namespace Kestrion;

namespace {

// Puts a program name in argv[0], as main would receive it. Parse({}) gives the port error rather
// than an unknown option, so argv[0] is not read as an option.
TSlaveCommandLine Parse(std::initializer_list<const char*> args)
{
    std::vector<const char*> argv{"kestrion-slave"};
    argv.insert(argv.end(), args.begin(), args.end());
    return ParseSlaveCommandLine(static_cast<int>(argv.size()), argv.data());
}

}  // namespace

TEST(SlaveOptionsTest, Defaults)
{
    // Apart from --device, every field keeps its default: address 1, 9600 baud, 20 ms interval.
    const TSlaveCommandLine line = Parse({"--device", "ttyUSB0"});
    ASSERT_EQ(line.Error, "");
    EXPECT_EQ(line.Options.Device, "ttyUSB0");
    EXPECT_EQ(line.Options.PtyLink, "");
    EXPECT_EQ(line.Options.Address, 1u);
    EXPECT_EQ(line.Options.Baud, 9600ul);
    EXPECT_EQ(line.Options.Interval, 20u);
    EXPECT_FALSE(line.Options.Verbose);
    EXPECT_FALSE(line.Options.Help);
}

TEST(SlaveOptionsTest, EveryOptionInBothForms)
{
    // The same settings in three spellings and orders must all parse to the same options.
    for (const auto& line : {Parse({"--pty", "/tmp/k/COM1", "--address", "17", "--baud", "115200", "--interval", "35", "--verbose"}),
                             Parse({"--pty=/tmp/k/COM1", "--address=17", "--baud=115200", "--interval=35", "-v"}),
                             Parse({"-a", "17", "-b", "115200", "--interval", "35", "--pty", "/tmp/k/COM1", "--verbose"})}) {
        ASSERT_EQ(line.Error, "");
        EXPECT_EQ(line.Options.PtyLink, "/tmp/k/COM1");
        // With --pty, Device stays empty. Giving both is an error, as the cases below show.
        EXPECT_EQ(line.Options.Device, "");
        EXPECT_EQ(line.Options.Address, 17u);
        EXPECT_EQ(line.Options.Baud, 115200ul);
        EXPECT_EQ(line.Options.Interval, 35u);
        EXPECT_TRUE(line.Options.Verbose);
    }
}

TEST(SlaveOptionsTest, RangeEnds)
{
    // Each end is inclusive: address 1 to 247, interval 1 to 10000.
    EXPECT_EQ(Parse({"--device", "COM1", "-a", "247"}).Options.Address, 247u);
    EXPECT_EQ(Parse({"--device", "COM1", "-a", "1"}).Options.Address, 1u);
    EXPECT_EQ(Parse({"--device", "COM1", "--interval", "1"}).Options.Interval, 1u);
    EXPECT_EQ(Parse({"--device", "COM1", "--interval", "10000"}).Options.Interval, 10000u);
    EXPECT_EQ(Parse({"--device", "COM1", "-b", "250000"}).Options.Baud, 250000ul);
}

TEST(SlaveOptionsTest, HelpNeedsNoPort)
{
    // Help needs no port, and -h given after --device still sets Help without an error.
    for (const auto& line : {Parse({"--help"}), Parse({"-h"}), Parse({"--device", "x", "-h"})}) {
        EXPECT_EQ(line.Error, "");
        EXPECT_TRUE(line.Options.Help);
    }
}

TEST(SlaveOptionsTest, UsageErrorsNameTheProblem)
{
    struct Case {
        TSlaveCommandLine line;
        const char* error;
    } cases[] = {
        {Parse({}), "give either --device NAME or --pty PATH"},
        {Parse({"--device", "a", "--pty", "b"}), "give either --device NAME or --pty PATH"},
        {Parse({"--device"}), "option '--device' needs a value"},
        {Parse({"--device="}), "--device needs a port name or a path"},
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
        {Parse({"--device", "a", "--verbose=1"}), "option '--verbose' takes no value"},
        {Parse({"--device", "a", "--speed", "9600"}), "unknown option '--speed'"},
        {Parse({"--device", "a", "ttyUSB1"}), "unknown option 'ttyUSB1'"},
        {Parse({"--device", "a", "-x"}), "unknown option '-x'"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.line.Error, c.error);
}
