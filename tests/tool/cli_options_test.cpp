/*
 * Drives ParseCliOptions with argument lists and checks the options it returns or its error. The
 * cases cover the defaults when only a port and a request are given, and options in "--name value"
 * or "--name=value" form mixed in any order with request words. They also cover line settings,
 * RS-485 and low-latency modes, the two names for the port, values that must be refused with an
 * error and no options, help and version, and the scan mode's lists of addresses, rates and
 * parities.
 */
#include <gtest/gtest.h>

#include "tool/cli/CliOptions.h"

using namespace Kestrion;

namespace {

// Taking the vector by value lets each test pass a braced list of literals directly.
TCliParse Parse(std::vector<std::string> args)
{
    return ParseCliOptions(args);
}

}  // namespace

TEST(CliOptionsTest, DefaultsAreTheWindowsOwn)
{
    // Only the port and the request are given, so every other field must hold its default.
    const auto parse = Parse({"--port", "COM1", "01", "03", "00", "00", "00", "01"});
    ASSERT_TRUE(parse.Options) << parse.Error;
    const TCliOptions& o = *parse.Options;
    EXPECT_EQ(o.Port, u"COM1");
    EXPECT_EQ(LineText(o.Line), "9600 baud 8N1");
    EXPECT_FALSE(o.Decode);
    EXPECT_EQ(o.Format, TRegisterFormat::Plain);
    EXPECT_FALSE(o.Timing);
    EXPECT_EQ(o.Expect, 0);
    EXPECT_EQ(o.Count, 1);
    EXPECT_EQ(o.Interval, 100u);
    EXPECT_EQ(o.Timeout, 1000u);
    // The request words are joined into one text with single spaces.
    EXPECT_EQ(o.Request, u"01 03 00 00 00 01");
}

TEST(CliOptionsTest, OptionsTakeBothFormsAnywhere)
{
    // After "--" no more options are read, so "--00" becomes a request word, as the expected
    // request shows.
    const auto parse = Parse({"01", "--baud=38400", "03", "--port", "/dev/pts/7", "--expect", "7", "--count=3",
                              "--interval", "250", "--timeout=50", "--", "--00"});
    ASSERT_TRUE(parse.Options) << parse.Error;
    const TCliOptions& o = *parse.Options;
    EXPECT_EQ(o.Port, u"/dev/pts/7");
    EXPECT_EQ(o.Line.Baud, 38400ul);
    EXPECT_EQ(o.Expect, 7);
    EXPECT_EQ(o.Count, 3);
    EXPECT_EQ(o.Interval, 250u);
    EXPECT_EQ(o.Timeout, 50u);
    EXPECT_EQ(o.Request, u"01 03 --00");
}

TEST(CliOptionsTest, LineSettingsReadingAndRunLength)
{
    const auto parse = Parse({"--port", "x", "--baud", "250000", "--parity=odd", "--data-bits", "7", "--stop-bits=2", "--decode",
                              "--format", "float32-swapped", "--timing", "--count", "0", "01"});
    ASSERT_TRUE(parse.Options) << parse.Error;
    const TCliOptions& o = *parse.Options;
    // LineText writes the rate, then data bits, parity letter and stop bits: 7 data bits, odd
    // parity and 2 stop bits give "7O2".
    EXPECT_EQ(LineText(o.Line), "250000 baud 7O2");
    EXPECT_TRUE(o.Decode);
    EXPECT_EQ(o.Format, TRegisterFormat::Float32Swapped);
    EXPECT_TRUE(o.Timing);
    EXPECT_EQ(o.Count, 0);  // until stopped
    // Every rate is taken, not only the window's list.
    for (const char* rate : {"110", "9601", "921600", "4000000"}) {
        const auto p = Parse({"--port", "x", "--baud", rate, "01"});
        ASSERT_TRUE(p.Options) << rate;
        // Comparing the printed number shows the rate is stored as given; 9601, for example, is
        // not moved to a nearby standard rate.
        EXPECT_EQ(std::to_string(p.Options->Line.Baud), rate);
    }
}

TEST(CliOptionsTest, LineModes)
{
    // "--rs485-delays" alone turns RS-485 on, as the checks below expect.
    const auto parse = Parse({"--port", "x", "--rs485-delays", "3,4", "--low-latency", "01"});
    ASSERT_TRUE(parse.Options) << parse.Error;
    EXPECT_TRUE(parse.Options->Line.Rs485);
    EXPECT_EQ(parse.Options->Line.Rs485DelayBefore, 3u);
    EXPECT_EQ(parse.Options->Line.Rs485DelayAfter, 4u);
    EXPECT_TRUE(parse.Options->Line.LowLatency);
    const auto plain = Parse({"--port", "x", "--rs485", "01"});
    ASSERT_TRUE(plain.Options) << plain.Error;
    EXPECT_TRUE(plain.Options->Line.Rs485);
    EXPECT_FALSE(plain.Options->Line.LowLatency);
    // The trailing spaces make the search match the option itself in the help, not only as the
    // start of a longer option such as --rs485-delays.
    for (const char* option : {"--rs485 ", "--rs485-delays BEFORE,AFTER", "--low-latency "})
        EXPECT_NE(CliUsage().find(option), std::string::npos) << option;
}

TEST(CliOptionsTest, ThePortUnderEitherName)
{
    for (const char* name : {"--port", "--device"}) {
        const auto parse = Parse({name, "ttyUSB0", "01"});
        ASSERT_TRUE(parse.Options) << name << ": " << parse.Error;
        EXPECT_EQ(parse.Options->Port, u"ttyUSB0") << name;
    }
    EXPECT_EQ(Parse({"--device=COM1", "--port", "COM2", "01"}).Options->Port, u"COM2");  // the last one given counts
}

TEST(CliOptionsTest, UsageErrorsAreReported)
{
    // Each list must give no options and a non-empty error. The cases include a missing port,
    // request or value; empty port names; rates 0, "fast" and 4000001 (4000000 is accepted in the
    // rate test); upper-case parity; 5 data bits; 1.5 stop bits; an unknown format; values given
    // to flags; out-of-range expect, count and interval; a zero timeout; an unknown option; and
    // delays without both parts.
    const std::vector<std::vector<std::string>> bad = {
        {"01 03"},                                   // no port
        {"--port", "COM1"},                          // no request
        {"--port"},                                  // no value
        {"--port", "", "01"},
        {"--device", "", "01"},
        {"--port", "COM1", "--baud", "0", "01"},
        {"--port", "COM1", "--baud", "fast", "01"},
        {"--port", "COM1", "--baud", "4000001", "01"},
        {"--port", "COM1", "--parity", "EVEN", "01"},
        {"--port", "COM1", "--data-bits", "5", "01"},
        {"--port", "COM1", "--stop-bits", "1.5", "01"},
        {"--port", "COM1", "--format", "float", "01"},
        {"--port", "COM1", "--decode=yes", "01"},
        {"--port", "COM1", "--expect", "-1", "01"},
        {"--port", "COM1", "--expect", "8193", "01"},
        {"--port", "COM1", "--count", "-1", "01"},
        {"--port", "COM1", "--interval", "65001", "01"},
        {"--port", "COM1", "--interval", "-5", "01"},
        {"--port", "COM1", "--timeout", "0", "01"},
        {"--port", "COM1", "--speed", "9600", "01"},
        {"--port", "COM1", "--help=yes", "01"},
        {"--port", "COM1", "--rs485=yes", "01"},
        {"--port", "COM1", "--rs485-delays", "1", "01"},
    };
    for (const auto& args : bad) {
        const auto parse = Parse(args);
        EXPECT_FALSE(parse.Options) << testing::PrintToString(args);
        EXPECT_FALSE(parse.Error.empty());
    }
}

TEST(CliOptionsTest, IntervalRunsFromZeroToTheWindowsMost)
{
    // 0 and 65000 are the accepted ends of the range, while 65001 and -5 are refused in the error
    // test.
    EXPECT_EQ(Parse({"--port", "COM1", "--interval", "0", "01"}).Options->Interval, 0u);
    EXPECT_EQ(Parse({"--port", "COM1", "--interval", "65000", "01"}).Options->Interval, 65000u);
}

TEST(CliOptionsTest, HelpAndVersionNeedNothingElse)
{
    // Help and version give options even with no port and no request.
    EXPECT_TRUE(Parse({"--help"}).Options->Help);
    EXPECT_TRUE(Parse({"--version"}).Options->Version);
    EXPECT_NE(CliUsage().find("--timeout MS"), std::string::npos);
}

TEST(CliOptionsTest, ScanTakesListsOfAddressesRatesAndParities)
{
    // An empty address list in a case means the default, every address from 1 to 247.
    const struct {
        std::vector<std::string> args;
        std::vector<unsigned> addresses;
        std::vector<std::string> lines;
        int function;
    } cases[] = {
        {{"--port", "COM1", "--scan"}, {}, {"9600 baud 8N1"}, 3},
        {{"--port", "COM1", "--scan", "--addresses", "3-5,9", "--scan-with", "43"}, {3, 4, 5, 9}, {"9600 baud 8N1"}, 43},
        {{"--port", "COM1", "--scan", "--addresses", "247", "--baud", "9600,19200", "--parity", "none,even", "--stop-bits", "2"},
         {247},
         {"9600 baud 8N2", "9600 baud 8E2", "19200 baud 8N2", "19200 baud 8E2"},
         3},
    };
    // In the third case the rate and parity lists give every pair, rates outer and parities inner:
    // two rates by two parities make four lines, each with the single stop-bit setting 2.
    for (const auto& c : cases) {
        const auto parse = Parse(c.args);
        ASSERT_TRUE(parse.Options) << parse.Error;
        EXPECT_TRUE(parse.Options->Scan);
        if (c.addresses.empty()) {
            ASSERT_EQ(parse.Options->ScanAddresses.size(), 247u);
            EXPECT_EQ(parse.Options->ScanAddresses.front(), 1u);
            EXPECT_EQ(parse.Options->ScanAddresses.back(), 247u);
        } else {
            EXPECT_EQ(parse.Options->ScanAddresses, c.addresses);
        }
        std::vector<std::string> lines;
        for (const auto& line : parse.Options->ScanLines) lines.push_back(LineText(line));
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(parse.Options->ScanFunction, c.function);
    }
    // Refused: request bytes together with a scan, address 0, a descending range, 248, a function
    // of 4, an empty list item, and rate or address lists without --scan.
    const std::vector<std::string> bad[] = {
        {"--port", "COM1", "--scan", "01", "03"},
        {"--port", "COM1", "--scan", "--addresses", "0-3"},
        {"--port", "COM1", "--scan", "--addresses", "5-2"},
        {"--port", "COM1", "--scan", "--addresses", "248"},
        {"--port", "COM1", "--scan", "--scan-with", "4"},
        {"--port", "COM1", "--scan", "--baud", "9600,"},
        {"--port", "COM1", "--baud", "9600,19200", "01"},
        {"--port", "COM1", "--addresses", "1-3", "01"},
    };
    for (const auto& args : bad) EXPECT_FALSE(Parse(args).Options) << testing::PrintToString(args);
}
