// What kestrion-cli and kestrion-slave share: line settings and their framing silences, the
// reading of replies, the option reader's help; and the simulator's map file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

#include "tool/common/ModbusCrc.h"
#include "tool/common/LineSettings.h"
#include "tool/common/ModbusDecode.h"
#include "tool/common/OptionReader.h"
#include "tool/slave/FrameAssembler.h"
#include "tool/slave/TableMap.h"
#include "tests/support/TempDir.h"

using namespace Kestrion;

// An option a system refuses has no help text: it is read (to be refused in the program's
// words) but left out of the help.
TEST(OptionReaderTest, AnOptionWithoutHelpIsReadButLeftOutOfTheHelp)
{
    // The fields appear in the order the help prints them: id, long name, short name, value
    // placeholder, help text.
    const TOptionSpec options[] = {
        {1, "--port", "", "NAME", "the port"},
        {2, "--pty", "", "PATH", ""},
        {3, "--verbose", "-v", "", "say more"},
    };
    // The name part is padded to 16 columns: "  --port NAME" is 13 characters plus 3 spaces, and "
    // -v, --verbose" is 15 plus 1.
    EXPECT_EQ(OptionHelp(options, 16), "  --port NAME   the port\n  -v, --verbose say more\n");
    std::vector<int> seen;
    const std::vector<std::string_view> args{"--pty", "x", "-v"};
    // The callback gets each option that was read with its value; an empty string accepts it, and
    // an empty result means nothing was refused.
    const std::string fault = ReadOptions({options, false, kQuotedWording}, args, [&](const TOptionSpec* o, std::string_view) {
        seen.push_back(o->Id);
        return std::string();
    });
    EXPECT_EQ(fault, "");
    // "x" is taken as --pty's value, so only ids 2 and 3 are seen.
    EXPECT_EQ(seen, (std::vector<int>{2, 3}));
}

TEST(LineSettingsTest, FramingSilencesFollowTheCharacterLength)
{
    using std::chrono::nanoseconds;
    // With 8N1 a character is 10 bits (a start bit, 8 data bits, a stop bit). At 9600 baud the
    // silence of 3.5 characters is 35/9600 s = 3645833 ns, and the gap of 1.5 characters is
    // 15/9600 s = 1562500 ns. A parity bit or a second stop bit adds one bit each. Above 19200
    // baud both values stay at 1750000 and 750000 ns.
    const struct {
        TLineSettings line;
        unsigned bits;
        long long silence, gap;  // ns
    } cases[] = {
        {{9600, 0, 8, 0}, 10, 3645833, 1562500},
        {{9600, 2, 8, 0}, 11, 4010416, 1718750},  // 8E1
        {{9600, 0, 8, 2}, 11, 4010416, 1718750},  // 8N2
        {{9600, 3, 7, 2}, 11, 4010416, 1718750},  // 7M2
        {{19200, 1, 8, 0}, 11, 2005208, 859375},  // the last rate counted in characters
        {{19201, 0, 8, 0}, 10, 1750000, 750000},  // above it, fixed
        {{921600, 2, 8, 2}, 12, 1750000, 750000},
        {{1200, 0, 7, 0}, 9, 26250000, 11250000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CharacterBits(c.line), c.bits) << LineText(c.line);
        EXPECT_EQ(FrameSilence(c.line), nanoseconds(c.silence)) << LineText(c.line);
        EXPECT_EQ(CharacterGap(c.line), nanoseconds(c.gap)) << LineText(c.line);
    }
}

// --rs485, --rs485-delays and --low-latency, as both companions read them.
TEST(LineSettingsTest, LineModeOptions)
{
    // A refused value leaves the line as it was: RS-485 stays off and both delays stay 0. 100 is
    // accepted as a delay, while 101 and -1 are refused.
    const struct {
        TLineOption option;
        const char* value;
        bool rs485;
        unsigned before, after;
        bool lowLatency;
        const char* error;  // empty: taken
    } cases[] = {
        {optLineRs485, "", true, 0, 0, false, ""},
        {optLineLowLatency, "", false, 0, 0, true, ""},
        {optLineRs485Delays, "5,10", true, 5, 10, false, ""},
        {optLineRs485Delays, "0,100", true, 0, 100, false, ""},
        {optLineRs485Delays, "101,0", false, 0, 0, false, "--rs485-delays must be BEFORE,AFTER"},
        {optLineRs485Delays, "5", false, 0, 0, false, "--rs485-delays must be BEFORE,AFTER"},
        {optLineRs485Delays, "5,", false, 0, 0, false, "--rs485-delays must be BEFORE,AFTER"},
        {optLineRs485Delays, ",5", false, 0, 0, false, "--rs485-delays must be BEFORE,AFTER"},
        {optLineRs485Delays, "-1,5", false, 0, 0, false, "--rs485-delays must be BEFORE,AFTER"},
        {optLineRs485Delays, "1,2,3", false, 0, 0, false, "--rs485-delays must be BEFORE,AFTER"},
    };
    for (const auto& c : cases) {
        TLineSettings line;
        const std::string error = ReadLineOption(c.option, c.value, line);
        // Only the start of the error is compared, so the message may go on with more text.
        EXPECT_EQ(error.substr(0, std::string_view(c.error).size()), c.error) << c.value;
        // An expected error that is the empty string means the value must be taken.
        EXPECT_EQ(error.empty(), *c.error == '\0') << c.value;
        EXPECT_EQ(line.Rs485, c.rs485) << c.value;
        EXPECT_EQ(line.Rs485DelayBefore, c.before) << c.value;
        EXPECT_EQ(line.Rs485DelayAfter, c.after) << c.value;
        EXPECT_EQ(line.LowLatency, c.lowLatency) << c.value;
    }
}

namespace {

void Frame(std::initializer_list<std::uint8_t> bytes, std::uint8_t (&buffer)[64], std::size_t& length)
{
    std::copy(bytes.begin(), bytes.end(), buffer);
    // AppendModbusCrc writes the check code after the given bytes and returns the new length.
    length = AppendModbusCrc(buffer, bytes.size());
}

std::string Decode(std::initializer_list<std::uint8_t> request, std::initializer_list<std::uint8_t> reply,
                   TRegisterFormat format = TRegisterFormat::Plain)
{
    std::uint8_t q[64], r[64];
    std::size_t ql = 0, rl = 0;
    Frame(request, q, ql);
    Frame(reply, r, rl);
    // The request is passed as well so the reply can be read with its start address, count and
    // function.
    return DecodeReply(q, ql, r, rl, format);
}

}  // namespace

TEST(ModbusDecodeTest, RepliesReadWithTheirAddresses)
{
    using F = TRegisterFormat;
    // For read coils, addresses 10 to 19 come from the lowest bit first. 0x55 gives
    // 1,0,1,0,1,0,1,0 for 10 to 17, and 0x01 gives 1,0 for 18 and 19. With Uint32 and three
    // registers, two registers make the value at 0, and the third, at 2, is reported as half a
    // value.
    const struct {
        std::string got, want;
    } cases[] = {
        {Decode({1, 1, 0, 10, 0, 10}, {1, 1, 2, 0x55, 0x01}), "10=1 11=0 12=1 13=0 14=1 15=0 16=1 17=0 18=1 19=0"},
        {Decode({1, 2, 0, 0, 0, 3}, {1, 2, 1, 0x06}), "0=0 1=1 2=1"},
        {Decode({1, 3, 0, 100, 0, 2}, {1, 3, 4, 0x04, 0xD2, 0xFF, 0xFB}), "100=1234 (0x04D2) 101=65531 (0xFFFB)"},
        {Decode({1, 4, 0, 100, 0, 2}, {1, 4, 4, 0x04, 0xD2, 0xFF, 0xFB}, F::Int16), "100=1234 101=-5"},
        {Decode({1, 3, 0, 100, 0, 1}, {1, 3, 2, 0xFF, 0xFB}, F::Uint16), "100=65531"},
        {Decode({1, 3, 0, 100, 0, 1}, {1, 3, 2, 0xFF, 0xFB}, F::Hex), "100=0xFFFB"},
        {Decode({1, 3, 0, 0, 0, 2}, {1, 3, 4, 0x3F, 0xC0, 0x00, 0x00}, F::Float32), "0=1.5"},
        {Decode({1, 3, 0, 0, 0, 2}, {1, 3, 4, 0x00, 0x00, 0x3F, 0xC0}, F::Float32Swapped), "0=1.5"},
        {Decode({1, 3, 0, 0, 0, 2}, {1, 3, 4, 0xFF, 0xFF, 0xFF, 0xFE}, F::Int32), "0=-2"},
        {Decode({1, 3, 0, 0, 0, 2}, {1, 3, 4, 0x00, 0x01, 0x00, 0x00}, F::Uint32), "0=65536"},
        {Decode({1, 3, 0, 0, 0, 3}, {1, 3, 6, 0, 1, 0, 0, 0, 7}, F::Uint32), "0=65536 2: half a value"},
        {Decode({1, 5, 0, 7, 0xFF, 0}, {1, 5, 0, 7, 0xFF, 0}), "coil 7=1"},
        {Decode({1, 6, 0, 20, 0x5A, 0x14}, {1, 6, 0, 20, 0x5A, 0x14}), "20=23060 (0x5A14)"},
        {Decode({1, 15, 0, 8, 0, 3, 1, 5}, {1, 15, 0, 8, 0, 3}), "wrote 3 coils from 8"},
        {Decode({1, 16, 0, 3, 0, 2, 4, 0, 10, 1, 2}, {1, 16, 0, 3, 0, 2}), "wrote 2 registers from 3"},
        {Decode({1, 3, 0, 0, 0, 1}, {1, 0x83, 2}), "exception 02: illegal data address"},
        {Decode({1, 3, 0, 0, 0, 1}, {1, 0x83, 0x0B}), "exception 0B: gateway target device failed to respond"},
        {Decode({1, 3, 0, 0, 0, 1}, {1, 0x83, 0x0C}), "exception 0C: unknown exception"},
        {Decode({1, 3, 0, 0, 0, 1}, {1, 4, 2, 0, 0}), "not read: not the function asked for"},
        {Decode({1, 3, 0, 0, 0, 2}, {1, 3, 3, 0, 0, 0}), "not read: the byte count does not fit"},
        {Decode({1, 7}, {1, 7, 0x10}), "function 07: not read"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);

    std::uint8_t q[64], r[64];
    std::size_t ql = 0, rl = 0;
    Frame({1, 3, 0, 0, 0, 1}, q, ql);
    Frame({1, 3, 2, 0, 0}, r, rl);
    // Flipping a bit of the check code leaves the content sound, so only the check can fail.
    r[rl - 1] ^= 1;
    EXPECT_EQ(DecodeReply(q, ql, r, rl, TRegisterFormat::Plain), "not read: the check failed");
}

TEST(ModbusDecodeTest, ExceptionNamesAndFormatNames)
{
    EXPECT_EQ(ExceptionName(1), "illegal function");
    EXPECT_EQ(ExceptionName(4), "server device failure");
    EXPECT_EQ(ExceptionName(0x0A), "gateway path unavailable");
    EXPECT_EQ(ExceptionName(0), "unknown exception");
    EXPECT_EQ(RegisterFormatNamed("float32-swapped"), TRegisterFormat::Float32Swapped);
    EXPECT_EQ(RegisterFormatNamed("int32"), TRegisterFormat::Int32);
    EXPECT_EQ(RegisterFormatNamed("float"), std::nullopt);
}

TEST(TableMapTest, SoundFileSetsTheValues)
{
    TModbusTables tables;
    // The file shows comments, blank lines, leading spaces, trailing comments and hexadecimal
    // values; entries the file does not name keep their starting values, as Coils[6] does.
    std::istringstream file("# start values\n"
                            "holding 100 = 1234\n"
                            "\n"
                            "coil 7 = 0   # off\n"
                            "  discrete 9999 = 0\n"
                            "input 0 = 0xBEEF\n");
    EXPECT_EQ(LoadTableMap(file, tables), "");
    EXPECT_EQ(tables.HoldingRegisters[100], 1234);
    EXPECT_EQ(tables.Coils[7], 0);
    EXPECT_EQ(tables.Coils[6], 1);  // untouched
    EXPECT_EQ(tables.DiscreteInputs[9999], 0);
    EXPECT_EQ(tables.InputRegisters[0], 0xBEEF);
}

TEST(TableMapTest, ABadLineIsNamedAndNothingIsSet)
{
    const struct {
        const char* line;
        const char* fault;
    } cases[] = {
        {"holding 100 1234", "line 2: expected TABLE ADDRESS = VALUE"},
        {"holding 100 = 1234 5", "line 2: expected TABLE ADDRESS = VALUE"},
        {"holding100 = 1234", "line 2: expected TABLE ADDRESS = VALUE"},
        {"register 1 = 2", "line 2: unknown table 'register' (coil, discrete, holding or input)"},
        {"coil 10000 = 1", "line 2: address '10000' is not 0 to 9999"},
        {"coil -1 = 1", "line 2: address '-1' is not 0 to 9999"},
        {"coil 7 = 2", "line 2: value '2' is not 0 or 1"},
        {"holding 7 = 65536", "line 2: value '65536' is not 0 to 65535"},
        {"holding 7 = 0x1G", "line 2: value '0x1G' is not 0 to 65535"},
    };
    for (const auto& c : cases) {
        TModbusTables tables;
        std::istringstream file(std::string("holding 5 = 77\n") + c.line + "\nholding 6 = 88\n");
        EXPECT_EQ(LoadTableMap(file, tables), c.fault);
        EXPECT_EQ(tables.HoldingRegisters[5], 5) << c.line;
        EXPECT_EQ(tables.HoldingRegisters[6], 6) << c.line;
    }
}

namespace {

// While it lives, root acts as the user nobody (the saved user stays root, to come back), so
// that the file modes count; a user of no privilege stays as it is.
class AsUnprivileged {
public:
    AsUnprivileged() : wasRoot_(geteuid() == 0)
    {
        if (wasRoot_) {
            // EXPECT rather than a throw, so a failed switch is reported and the test still runs.
            EXPECT_EQ(setresuid(kNobody, kNobody, 0), 0);
        }
    }
    ~AsUnprivileged()
    {
        // Switching back works because the saved user stayed root.
        if (wasRoot_) setresuid(0, 0, 0);
    }
    AsUnprivileged(const AsUnprivileged&) = delete;
    AsUnprivileged& operator=(const AsUnprivileged&) = delete;

private:
    static constexpr uid_t kNobody = 65534;
    const bool wasRoot_;
};

}  // namespace

TEST(TableMapTest, AFileThatCannotBeReadIsAFaultThatNamesIt)
{
    TestSupport::TempDir dir;
    // mkdtemp makes the directory 0700, so nobody could not enter it at all; 0755 lets the file
    // modes decide.
    chmod(dir.Path().c_str(), 0755);
    const std::string unreadable = dir.WriteFile("secret.map", "holding 5 = 77\n");
    // Mode 0 refuses reading to any user but root, which is why the lookups run under
    // AsUnprivileged.
    chmod(unreadable.c_str(), 0);
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {dir.MakeDir("plant.map"), "Is a directory"},
        {dir.Path() + "/missing.map", "No such file or directory"},
        {unreadable, "Permission denied"},
    };
    // The object is created only after the files exist, since as nobody the test could not create
    // them in this directory.
    AsUnprivileged user;
    for (const auto& c : cases) {
        TModbusTables tables;
        // The reason in brackets is the system's error text for the failed open.
        EXPECT_EQ(LoadTableMapFile(c.path, tables), c.path + ": cannot be read (" + c.reason + ")");
        EXPECT_EQ(tables.HoldingRegisters[5], 5) << c.path;
    }
}

TEST(TableMapTest, AFileIsReadWholeAndItsBadLineNamedWithIt)
{
    TestSupport::TempDir dir;
    TModbusTables tables;
    const std::string bad = dir.WriteFile("bad.map", "holding 5 = 77\ncoil 7 = 2\n");
    // A fault from a file is the path followed by the same line fault that LoadTableMap gives.
    EXPECT_EQ(LoadTableMapFile(bad, tables), bad + ": line 2: value '2' is not 0 or 1");
    std::string big;
    // Each of the 1000 lines sets holding a to a + 7, so address 999 must hold 1006.
    for (unsigned a = 0; a < 1000; ++a) big += "holding " + std::to_string(a) + " = " + std::to_string(a + 7) + "\n";
    EXPECT_EQ(LoadTableMapFile(dir.WriteFile("big.map", big), tables), "");
    EXPECT_EQ(tables.HoldingRegisters[999], 1006);  // past the first read's worth
}

namespace {

using Clock = TFrameAssembler::TClock;
using std::chrono::microseconds;

std::string Taken(TFrameAssembler& assembler, TArrivals* arrivals = nullptr)
{
    // The buffer holds Capacity bytes, the most a frame is cut to.
    std::uint8_t frame[TFrameAssembler::Capacity];
    TArrivals taken;
    // Take returns the frame's length, 0 when no frame is complete.
    const std::size_t n = assembler.Take(frame, taken);
    if (arrivals != nullptr) *arrivals = taken;
    return std::string(reinterpret_cast<const char*>(frame), n);
}

}  // namespace

TEST(FrameAssemblerTest, FramesEndByTheTimesTheirBytesArrived)
{
    // 1.75 ms of silence; each step: bytes arriving at a time (us), or a tick at a time.
    const Clock::time_point t0{};
    TFrameAssembler a(microseconds(1750));
    const auto at = [&](long us) { return t0 + microseconds(us); };
    a.Arrived(reinterpret_cast<const std::uint8_t*>("ab"), 2, at(1000));
    a.Arrived(reinterpret_cast<const std::uint8_t*>("c"), 1, at(2700));  // 1.7 ms later: the same frame
    // The silence ends 1750 us after the last arrival: 2700 + 1750 = 4450.
    EXPECT_EQ(a.SilenceEnds(), at(4450));
    // One microsecond short, so the frame stays open.
    a.Tick(at(4449));
    EXPECT_EQ(Taken(a), "");
    // An arrival exactly at the end of the silence closes the open frame without a Tick.
    a.Arrived(reinterpret_cast<const std::uint8_t*>("de"), 2, at(4450));  // 1.75 ms later: a new one
    EXPECT_EQ(Taken(a), "abc");
    // Late news of a silence: the thread that ends frames ran late, the bytes still part.
    a.Arrived(reinterpret_cast<const std::uint8_t*>("f"), 1, at(9000));
    EXPECT_EQ(Taken(a), "de");
    EXPECT_EQ(Taken(a), "");
    // 9000 + 1750 = 10750 ends "f", after which no silence is pending.
    a.Tick(at(10750));
    EXPECT_EQ(a.SilenceEnds(), std::nullopt);
    EXPECT_EQ(Taken(a), "f");
    EXPECT_EQ(Taken(a), "");
}

TEST(FrameAssemblerTest, FramesKeepWhereTheirArrivalsBegan)
{
    const Clock::time_point t0{};
    TFrameAssembler a(microseconds(1750));
    a.Arrived(reinterpret_cast<const std::uint8_t*>("abc"), 3, t0);
    a.Arrived(reinterpret_cast<const std::uint8_t*>("de"), 2, t0 + microseconds(500));
    a.Arrived(reinterpret_cast<const std::uint8_t*>("f"), 1, t0 + microseconds(900));
    // Arrivals at 0, 500 and 900 us are each within 1750 us of the one before; 2650 is exactly
    // 1750 after 900, so "gh" starts a new frame.
    a.Arrived(reinterpret_cast<const std::uint8_t*>("gh"), 2, t0 + microseconds(2650));  // a new frame
    // 2650 + 1750 = 4400 ends "gh".
    a.Tick(t0 + microseconds(4400));
    TArrivals arrivals;
    EXPECT_EQ(Taken(a, &arrivals), "abcdef");
    // One bit per byte is set where an arrival began: "abc" at byte 0, "de" at 3 and "f" at 5.
    EXPECT_EQ(arrivals, TArrivals("101001"));  // bytes 0, 3 and 5, read from the right
    EXPECT_EQ(Taken(a, &arrivals), "gh");
    EXPECT_EQ(arrivals, TArrivals("1"));
}

TEST(FrameAssemblerTest, TooLongFramesAreCutAndAFullQueueDrops)
{
    const Clock::time_point t0{};
    TFrameAssembler a(microseconds(1000));
    // The run is 10 bytes longer than a frame may be; only Capacity bytes are kept.
    const std::string run(TFrameAssembler::Capacity + 10, 'x');
    a.Arrived(reinterpret_cast<const std::uint8_t*>(run.data()), run.size(), t0);
    a.Tick(t0 + microseconds(1000));
    EXPECT_EQ(Taken(a).size(), TFrameAssembler::Capacity);
    // Single bytes 2000 us apart, more than the 1000 us silence, each form their own frame; the
    // queue holds Slots frames, so the last two are dropped.
    for (std::size_t i = 0; i < TFrameAssembler::Slots + 2; ++i) {
        const char byte = static_cast<char>('a' + i);
        a.Arrived(reinterpret_cast<const std::uint8_t*>(&byte), 1, t0 + microseconds(2000 * (i + 1)));
    }
    a.Tick(t0 + microseconds(100000));
    EXPECT_EQ(a.Dropped(), 2u);
    // The frames kept are the first Slots, in the order they arrived.
    for (std::size_t i = 0; i < TFrameAssembler::Slots; ++i) EXPECT_EQ(Taken(a), std::string(1, static_cast<char>('a' + i)));
    EXPECT_EQ(Taken(a), "");
}
