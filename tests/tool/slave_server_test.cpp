// The serving part of kestrion-slave over pseudo-terminal pairs: on a port the engine opens by
// name, with the far end written and read raw by the test, and on the simulator's own pair.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ScriptedDevice.h"
#include "tests/support/FdReading.h"
#include "tests/support/PtyPair.h"
#include "tests/support/TempDir.h"
#include "tool/common/ModbusCrc.h"
#include "tool/common/PtyLink.h"
#include "tool/slave/PtyMasterDevice.h"
#include "tool/slave/SlaveServer.h"

using namespace Kestrion;

namespace {

constexpr int kWaitMs = 5000;  // a bound for failures only; a passing test never waits it out

// The frame of the given bytes with its check code appended.
std::string Frame(std::string bytes)
{
    const std::size_t n = bytes.size();
    bytes.resize(n + 2);
    AppendModbusCrc(reinterpret_cast<std::uint8_t*>(bytes.data()), n);
    return bytes;
}

const std::string kReadTwoHolding = Frame(std::string("\x01\x03\x00\x04\x00\x02", 6));
const std::string kTwoHoldingReply = Frame(std::string("\x01\x03\x04\x00\x04\x00\x05", 7));

// Runs a server on its own thread and keeps what it reports, so that a test can wait for a
// request to have been served, or ignored, before it goes on.
class ServerRun {
public:
    explicit ServerRun(TSlaveServer& server) : thread_([this, &server] { server.Run(stop_, [this](auto... args) { Served(args...); }); }) {}
    ~ServerRun()
    {
        stop_.Set();
        thread_.join();
    }

    std::thread::id Thread() const { return thread_.get_id(); }

    // The outcome of the next request served; none when none comes in time.
    std::optional<TServeOutcome> Next()
    {
        for (;;) {
            {
                std::lock_guard lock(mutex_);
                if (taken_ < outcomes_.size()) return outcomes_[taken_++];
            }
            if (!served_.Wait(kWaitMs)) return std::nullopt;
        }
    }

private:
    void Served(const std::uint8_t*, std::size_t, const TServeResult& result, const std::uint8_t*)
    {
        {
            std::lock_guard lock(mutex_);
            outcomes_.push_back(result.Outcome);
        }
        served_.Set();
    }

    Rtl::TEvent stop_{true, false};
    Rtl::TEvent served_{false, false};
    std::mutex mutex_;
    std::vector<TServeOutcome> outcomes_;
    std::size_t taken_ = 0;
    std::thread thread_;
};

struct SlaveServerTest : ::testing::Test {
    TestSupport::PtyPair line;
    TModbusTables tables;
    TModbusSlave slave{1, tables};
    TSlaveServer server{slave, std::chrono::milliseconds(10)};

    void SetUp() override { server.Open(Rtl::FromUtf8(line.SlavePath()), TLineSettings{115200}); }
};

}  // namespace

TEST_F(SlaveServerTest, AnswersARequest)
{
    ServerRun run(server);
    line.Send(kReadTwoHolding);
    EXPECT_EQ(line.Receive(kTwoHoldingReply.size(), kWaitMs), kTwoHoldingReply);
    EXPECT_EQ(run.Next(), TServeOutcome::Replied);

    // A write, and the next read sees it.
    const std::string write = Frame(std::string("\x01\x06\x00\x05\xBE\xEF", 6));
    line.Send(write);
    EXPECT_EQ(line.Receive(write.size(), kWaitMs), write);
    line.Send(kReadTwoHolding);
    EXPECT_EQ(line.Receive(kTwoHoldingReply.size(), kWaitMs), Frame(std::string("\x01\x03\x04\x00\x04\xBE\xEF", 7)));
}

TEST_F(SlaveServerTest, StaysSilentForFramesNotServed)
{
    // Each frame, were it answered, would get a reply unlike the one to the request after it.
    std::string badCheck = Frame(std::string("\x01\x03\x00\x00\x00\x01", 6));
    badCheck.back() ^= 0x40;
    const struct {
        const char* name;
        std::string frame;
        TServeOutcome outcome;
        std::string nextReply;
    } cases[] = {
        {"bad check code", badCheck, TServeOutcome::BadCrc, kTwoHoldingReply},
        {"another address", Frame(std::string("\x02\x03\x00\x00\x00\x01", 6)), TServeOutcome::OtherAddress, kTwoHoldingReply},
        {"broadcast write", Frame(std::string("\x00\x06\x00\x04\x12\x34", 6)), TServeOutcome::Broadcast,
         Frame(std::string("\x01\x03\x04\x12\x34\x00\x05", 7))},
    };
    ServerRun run(server);
    for (const auto& c : cases) {
        line.Send(c.frame);
        EXPECT_EQ(run.Next(), c.outcome) << c.name;
        line.Send(kReadTwoHolding);
        EXPECT_EQ(line.Receive(c.nextReply.size(), kWaitMs), c.nextReply) << c.name;
        EXPECT_EQ(run.Next(), TServeOutcome::Replied) << c.name;
    }
}

TEST_F(SlaveServerTest, BytesSplitBySilenceAreTwoFrames)
{
    // Half a request, then silence: the half is a frame of its own and fails, and the rest
    // that follows is no request either.
    ServerRun run(server);
    line.Send(kReadTwoHolding.substr(0, 4));
    EXPECT_EQ(run.Next(), TServeOutcome::BadCrc);
    line.Send(kReadTwoHolding.substr(4));
    EXPECT_EQ(run.Next(), TServeOutcome::BadCrc);
    line.Send(kReadTwoHolding);
    EXPECT_EQ(line.Receive(kTwoHoldingReply.size(), kWaitMs), kTwoHoldingReply);
}

namespace {

// Bytes given as hexadecimal text, "01 03 00 00".
std::string Bytes(const char* hex)
{
    std::string out;
    for (std::istringstream in(hex); in >> std::ws && !in.eof();) {
        unsigned byte;
        in >> std::hex >> byte;
        out += static_cast<char>(byte);
    }
    return out;
}

// Writes the frames on the far end, each one gap after the end of the one before, and returns
// the shortest gap that actually passed.
std::chrono::microseconds SendWithGaps(const TestSupport::PtyPair& line, const std::vector<std::string>& frames,
                                       std::chrono::microseconds gap)
{
    using Clock = std::chrono::steady_clock;
    auto shortest = std::chrono::microseconds::max();
    Clock::time_point last{};
    for (const std::string& frame : frames) {
        if (last != Clock::time_point{}) {
            std::this_thread::sleep_until(last + gap);
            shortest = std::min(shortest, std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - last));
        }
        line.Send(frame);
        last = Clock::now();
    }
    return shortest;
}

struct FramingCase {
    const char* name;
    std::vector<std::string> frames;
    std::vector<TServeOutcome> outcomes;
    std::string reply;
    std::uint16_t register20;  // holding register 20 afterwards
};

// Frames closer together than any silence the simulator once waited for, but further apart than
// 3.5 character times: each is a frame of its own, at a rate that counts the silence in
// characters and at one above 19200 baud. When the program is not scheduled in the silence and
// receives two of them together, the check codes part them again (the request after garbage by
// its own), so the outcomes do not depend on the machine's load.
const FramingCase kCloseFrames[] = {
    {"another slave's request and reply, then ours",
     {Bytes("02 03 00 00 00 01 84 39"), Bytes("02 03 02 12 34 F1 33"), Bytes("01 03 00 00 00 02 C4 0B")},
     {TServeOutcome::OtherAddress, TServeOutcome::OtherAddress, TServeOutcome::Replied},
     Bytes("01 03 04 00 00 00 01 3B F3"),
     20},
    {"garbage, then a request",
     {Bytes("FF 00 55 AA 13"), Bytes("01 03 00 00 00 02 C4 0B")},
     {TServeOutcome::BadCrc, TServeOutcome::Replied},
     Bytes("01 03 04 00 00 00 01 3B F3"),
     20},
    {"a broadcast write, then a request",
     {Bytes("00 06 00 14 5A 14 F2 B0"), Bytes("01 03 00 00 00 02 C4 0B")},
     {TServeOutcome::Broadcast, TServeOutcome::Replied},
     Bytes("01 03 04 00 00 00 01 3B F3"),
     0x5A14},
};

// A line at one of the rates, with the server timed by the line's own frame silence.
struct TimedLine {
    TestSupport::PtyPair line;
    TModbusTables tables;
    TModbusSlave slave{1, tables};
    TSlaveServer server;
    TimedLine(const TLineSettings& settings) : server(slave, FrameSilence(settings))
    {
        server.Open(Rtl::FromUtf8(line.SlavePath()), settings);
    }
};

}  // namespace

TEST(SlaveServerFramingTest, FramesAFewMillisecondsApartStayApart)
{
    const struct {
        TLineSettings settings;
        std::chrono::microseconds gap;
    } lines[] = {
        {{9600, 2 /* even */}, std::chrono::milliseconds(8)},  // 3.5 characters: 4.0 ms
        {{115200}, std::chrono::microseconds(2750)},            // fixed 1.75 ms, and 1 ms
    };
    for (const auto& l : lines) {
        for (const FramingCase& c : kCloseFrames) {
            const std::string what = LineText(l.settings) + ": " + c.name;
            TimedLine timed(l.settings);
            ServerRun run(timed.server);
            const auto gap = SendWithGaps(timed.line, c.frames, l.gap);
            EXPECT_EQ(timed.line.Receive(c.reply.size(), kWaitMs), c.reply) << what;
            for (const TServeOutcome outcome : c.outcomes) EXPECT_EQ(run.Next(), outcome) << what << ", gaps of at least " << gap.count() << " us";
            EXPECT_EQ(timed.tables.HoldingRegisters[20], c.register20) << what;
        }
    }
}

TEST(SlaveServerFramingTest, ARequestReadApartFromGarbageIsServedThoughItCameSoonerThanASilence)
{
    // The program learns of bytes when the system runs it: woken late for garbage, it takes the
    // garbage and a request the master sent a silence later in reads a moment apart. Here the
    // request comes in its own read right after the garbage's, far sooner than the silence.
    const std::string garbage = Bytes("FF 00 55 AA 13"), request = Bytes("01 03 00 00 00 02 C4 0B");
    const struct {
        const char* name;
        std::vector<std::string> reads;
        std::vector<TServeOutcome> outcomes;
        std::string reply;
    } cases[] = {
        {"read apart", {garbage, request}, {TServeOutcome::BadCrc, TServeOutcome::Replied}, Bytes("01 03 04 00 00 00 01 3B F3")},
        // Only the shape tells them apart: bytes that fail their check, ending in a whole
        // request to this slave, are parted before it.
        {"in one read: parted before the request", {garbage + request}, {TServeOutcome::BadCrc, TServeOutcome::Replied},
         Bytes("01 03 04 00 00 00 01 3B F3")},
    };
    for (const auto& c : cases) {
        Serial::TScriptedLine line("/scripted/slave-line");
        TModbusTables tables;
        TModbusSlave slave(1, tables);
        TSlaveServer server(slave, std::chrono::milliseconds(300));
        server.Open(u"/scripted/slave-line", TLineSettings{9600});
        ServerRun run(server);
        for (std::size_t i = 0; i < c.reads.size(); ++i) {
            line.Receive(c.reads[i]);
            ASSERT_TRUE(line.WaitForReads(i + 1)) << c.name;
        }
        for (const TServeOutcome outcome : c.outcomes) EXPECT_EQ(run.Next(), outcome) << c.name;
        EXPECT_EQ(line.Transmitted(c.reply.size()), c.reply) << c.name;  // waits for the whole reply
        EXPECT_EQ(line.Reads().size(), c.reads.size()) << c.name;
    }
}

TEST(SlaveServerFramingTest, StrictFramingServesOnlyWhatTheSilenceParts)
{
    // Bytes that come without a silence between them are one frame, whatever their reads and
    // check codes say: it fails its check and gets no reply. The request that follows a
    // silence later is served, and its reply is the first and only one on the line.
    const std::string garbage = Bytes("FF 00 55 AA 13"), request = Bytes("01 03 00 00 00 02 C4 0B");
    const std::string next = Bytes("01 03 00 00 00 01 84 0A"), nextReply = Bytes("01 03 02 00 00 B8 44");
    const struct {
        const char* name;
        std::vector<std::string> reads;
    } cases[] = {
        {"garbage, then a request read apart", {garbage, request}},
        {"garbage and a request in one read", {garbage + request}},
        {"two requests, the second too soon", {request, request}},
    };
    for (const auto& c : cases) {
        Serial::TScriptedLine line("/scripted/slave-line");
        TModbusTables tables;
        TModbusSlave slave(1, tables);
        TSlaveServer server(slave, std::chrono::milliseconds(300), &TSlaveServer::TClock::now, TFraming::SilenceOnly);
        server.Open(u"/scripted/slave-line", TLineSettings{9600});
        ServerRun run(server);
        for (std::size_t i = 0; i < c.reads.size(); ++i) {
            line.Receive(c.reads[i]);
            ASSERT_TRUE(line.WaitForReads(i + 1)) << c.name;
        }
        EXPECT_EQ(run.Next(), TServeOutcome::BadCrc) << c.name;
        line.Receive(next);  // the frame before has ended: its silence has passed
        EXPECT_EQ(run.Next(), TServeOutcome::Replied) << c.name;
        EXPECT_EQ(line.Transmitted(nextReply.size()), nextReply) << c.name;
    }
}

namespace {

// A clock the test moves: the server reads the time from it alone. The serving thread reads it
// to end frames; any other thread (the engine's read thread) to time an arrival of bytes, which
// the clock counts, so that the test moves it only once the bytes have their time.
class TestClock {
public:
    TSlaveServer::TNow Now()
    {
        return [this] {
            std::lock_guard lock(mutex_);
            if (std::this_thread::get_id() != server_) {
                ++arrivals_;
                timed_.notify_all();
            }
            return TSlaveServer::TClock::time_point(at_);
        };
    }
    void Set(std::chrono::nanoseconds at)
    {
        std::lock_guard lock(mutex_);
        at_ = at;
    }
    // Before the first bytes arrive: the serving thread reads the clock only once bytes came.
    void ServedOn(std::thread::id server)
    {
        std::lock_guard lock(mutex_);
        server_ = server;
    }
    bool WaitForArrivals(std::size_t n)
    {
        std::unique_lock lock(mutex_);
        return timed_.wait_for(lock, std::chrono::milliseconds(kWaitMs), [&] { return arrivals_ >= n; });
    }

private:
    std::mutex mutex_;
    std::condition_variable timed_;
    std::chrono::nanoseconds at_{0};
    std::thread::id server_;
    std::size_t arrivals_ = 0;
};

}  // namespace

// The silence that ends a request is timed from its last byte, not from its first: pieces of one
// request each less than the silence apart stay one request, however long it takes in all, and
// the request ends once the silence has passed after its last piece. The silence is the line's:
// at 300 baud 8N1 a character takes 33.3 ms, so a gap of 1.5 to 3.5 characters (50 to 116.7 ms),
// which the rules call a fault, leaves the request whole, and a longer one parts it.
TEST(SlaveServerFramingTest, TheSilenceIsTimedFromTheLastByteOnAnInjectedClock)
{
    using std::chrono::milliseconds;
    const std::string request = Bytes("01 03 00 00 00 02 C4 0B");
    const auto slow = FrameSilence(TLineSettings{300});
    const struct {
        const char* name;
        std::chrono::nanoseconds silence;
        std::vector<std::pair<milliseconds, std::string>> reads;  // when, and what
        std::vector<TServeOutcome> outcomes;
    } cases[] = {
        {"three pieces 6 ms apart, 12 ms in all",
         milliseconds(10),
         {{milliseconds(0), request.substr(0, 3)}, {milliseconds(6), request.substr(3, 3)}, {milliseconds(12), request.substr(6)}},
         {TServeOutcome::Replied}},
        {"two pieces 11 ms apart",
         milliseconds(10),
         {{milliseconds(0), request.substr(0, 4)}, {milliseconds(11), request.substr(4)}},
         {TServeOutcome::BadCrc, TServeOutcome::BadCrc}},
        {"at 300 baud, a gap between 1.5 and 3.5 characters is tolerated",
         slow,
         {{milliseconds(0), request.substr(0, 4)}, {milliseconds(60), request.substr(4)}},
         {TServeOutcome::Replied}},
        {"at 300 baud, a gap of over 3.5 characters ends the frame",
         slow,
         {{milliseconds(0), request.substr(0, 4)}, {milliseconds(200), request.substr(4)}},
         {TServeOutcome::BadCrc, TServeOutcome::BadCrc}},
    };
    for (const auto& c : cases) {
        Serial::TScriptedLine line("/scripted/slave-line");
        TestClock clock;
        TModbusTables tables;
        TModbusSlave slave(1, tables);
        TSlaveServer server(slave, c.silence, clock.Now());
        server.Open(u"/scripted/slave-line", TLineSettings{9600});
        ServerRun run(server);
        clock.ServedOn(run.Thread());
        for (std::size_t i = 0; i < c.reads.size(); ++i) {
            clock.Set(c.reads[i].first);
            line.Receive(c.reads[i].second);
            ASSERT_TRUE(clock.WaitForArrivals(i + 1)) << c.name;
        }
        clock.Set(c.reads.back().first + c.silence);
        for (const TServeOutcome outcome : c.outcomes) EXPECT_EQ(run.Next(), outcome) << c.name;
    }
}

TEST(SlaveServerLineTest, TheLineSettingsReachThePortAndARefusalIsTheSettingsFault)
{
    Serial::TScriptedLine line("/scripted/slave-line");
    TModbusTables tables;
    TModbusSlave slave(1, tables);
    {
        TSlaveServer server(slave, std::chrono::milliseconds(10));
        server.Open(u"/scripted/slave-line", TLineSettings{250000, 3, 7, 2});
        const Serial::DCB state = line.State();
        EXPECT_EQ(state.BaudRate, 250000u);
        EXPECT_EQ(state.Parity, Serial::MARKPARITY);
        EXPECT_EQ(state.ByteSize, 7);
        EXPECT_EQ(state.StopBits, Serial::TWOSTOPBITS);
    }
    line.Fail(Serial::TScriptedLine::stSetCommState);
    TSlaveServer server(slave, std::chrono::milliseconds(10));
    try {
        server.Open(u"/scripted/slave-line", TLineSettings{921600});
        ADD_FAILURE() << "the port took settings it refuses";
    } catch (const OrvaneComm32::EComm32Error& e) {
        EXPECT_EQ(e.ErrorCode, OrvaneComm32::ecSetCommState);
    }
}

namespace {

// A program at the far end of the simulator's own pair.
class FarEnd {
public:
    explicit FarEnd(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)) {}
    ~FarEnd() { Close(); }
    bool IsOpen() const { return fd_ >= 0; }
    void Close()
    {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }
    void Send(const std::string& data) const { ASSERT_EQ(write(fd_, data.data(), data.size()), static_cast<ssize_t>(data.size())); }
    std::string Receive(std::size_t n) const { return TestSupport::ReadUpTo(fd_, n, kWaitMs); }
    bool Readable() const { return TestSupport::Readable(fd_); }

private:
    int fd_;
};

}  // namespace

// The adapter is pulled and plugged back in under the same name: the server waits for it and
// serves again.
TEST(SlaveServerGoneTest, ServesAgainOnceTheDeviceIsBackUnderItsName)
{
    TestSupport::TempDir dir;
    auto line = std::make_unique<TestSupport::PtyPair>();
    dir.Symlink(line->SlavePath(), "ttyUSB0");
    TModbusTables tables;
    TModbusSlave slave{1, tables};
    TSlaveServer server{slave, std::chrono::milliseconds(10)};
    Rtl::TEvent gone{true, false}, back{true, false};
    server.OnLine = [&](bool up) { (up ? back : gone).Set(); };
    server.Open(Rtl::FromUtf8(dir.Path() + "/ttyUSB0"), TLineSettings{115200});
    ServerRun run(server);
    line->Send(kReadTwoHolding);
    EXPECT_EQ(line->Receive(kTwoHoldingReply.size(), kWaitMs), kTwoHoldingReply);

    line->CloseMaster();
    ASSERT_TRUE(gone.Wait(kWaitMs));
    line = std::make_unique<TestSupport::PtyPair>();
    std::filesystem::remove(dir.Path() + "/ttyUSB0");
    dir.Symlink(line->SlavePath(), "ttyUSB0");
    ASSERT_TRUE(back.Wait(kWaitMs));
    line->Send(kReadTwoHolding);
    EXPECT_EQ(line->Receive(kTwoHoldingReply.size(), kWaitMs), kTwoHoldingReply);
}

// A COM name whose device went away and that now leads to another device (here the on-board
// port its number falls back to once no device directory is given, played by a scripted line)
// is not the port that went: the server tries it, closes it again and keeps waiting.
TEST(SlaveServerGoneTest, DoesNotComeBackOnAnotherDeviceUnderTheSameName)
{
    TestSupport::TempDir dir;
    TestSupport::PtyPair line;
    dir.Symlink(line.SlavePath(), "COM1");
    auto deviceDir = std::make_unique<TestSupport::ScopedEnv>("ORVANECOMM_DEVICE_DIR", dir.Path());
    TModbusTables tables;
    TModbusSlave slave{1, tables};
    TSlaveServer server{slave, std::chrono::milliseconds(10)};
    Rtl::TEvent gone{true, false}, back{true, false};
    server.OnLine = [&](bool up) { (up ? back : gone).Set(); };
    server.Open(u"COM1", TLineSettings{115200});
    Serial::TScriptedLine onBoard("/dev/ttyS0");
    // Changed while the server waits for requests, before its device goes: it reads the
    // variable again only when it opens the name anew.
    deviceDir = std::make_unique<TestSupport::ScopedEnv>("ORVANECOMM_DEVICE_DIR", "");
    ServerRun run(server);
    line.CloseMaster();
    ASSERT_TRUE(gone.Wait(kWaitMs));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while ((onBoard.SetupInSize() == 0 || onBoard.IsOpen()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_NE(onBoard.SetupInSize(), 0u) << "the server tried the name again";
    EXPECT_FALSE(onBoard.IsOpen()) << "and left the other device";
    EXPECT_FALSE(back.Wait(0));
}

TEST(SlaveServerPtyTest, ServesProgramsThatComeAndGo)
{
    TestSupport::TempDir dir;
    TPtyLink pty(dir.Path() + "/COM1");
    TPtyMasterDevice device(pty);
    TModbusTables tables;
    TModbusSlave slave(1, tables);
    TSlaveServer server(slave, std::chrono::milliseconds(10));
    server.Open(device);
    ServerRun run(server);

    for (int session = 0; session < 3; ++session) {
        FarEnd program(pty.LinkPath());
        ASSERT_TRUE(program.IsOpen());
        program.Send(kReadTwoHolding);
        EXPECT_EQ(program.Receive(kTwoHoldingReply.size()), kTwoHoldingReply) << "session " << session;
        EXPECT_EQ(run.Next(), TServeOutcome::Replied);
    }
}

namespace {

struct PtyMasterDeviceTest : ::testing::Test {
    TestSupport::TempDir dir;
    TPtyLink pty{dir.Path() + "/COM1"};
    TPtyMasterDevice device{pty};
    Rtl::TEvent stop{true, false};

    // Waits for events on another thread, as the engine's read thread does.
    struct Waiter {
        std::uint32_t events = 0xFFFF;
        Serial::TWaitResult result = Serial::TWaitResult::Failed;
        std::thread thread;
        Waiter(TPtyMasterDevice& device, Rtl::TEvent& stop) : thread([&] { result = device.WaitCommEvent(events, stop); }) {}
        void Join() { thread.join(); }
    };
};

}  // namespace

TEST_F(PtyMasterDeviceTest, WaitWithoutAFarEndEndsWhenAProgramOpensAndWrites)
{
    device.SetCommMask(Serial::EV_RXCHAR | Serial::EV_TXEMPTY);
    FarEnd(pty.LinkPath()).Close();  // a program came and went: the pair hangs up
    Waiter waiter(device, stop);
    FarEnd program(pty.LinkPath());
    program.Send("\x01\x02");
    waiter.Join();
    EXPECT_EQ(waiter.result, Serial::TWaitResult::Done);
    EXPECT_EQ(waiter.events, Serial::EV_RXCHAR);

    std::uint32_t errors = 1;
    Serial::COMSTAT stat;
    ASSERT_TRUE(device.ClearCommError(errors, &stat));
    EXPECT_EQ(errors, 0u);
    EXPECT_EQ(stat.cbInQue, 2u);
    char buffer[8];
    std::uint32_t done = 0;
    EXPECT_EQ(device.ReadFile(buffer, sizeof buffer, done, stop), Serial::TWaitResult::Done);
    EXPECT_EQ(std::string(buffer, done), "\x01\x02");
}

TEST_F(PtyMasterDeviceTest, WritesReportTheTransmitterEmpty)
{
    device.SetCommMask(Serial::EV_RXCHAR | Serial::EV_TXEMPTY);
    FarEnd program(pty.LinkPath());
    std::uint32_t done = 0;
    EXPECT_EQ(device.WriteFile("abc", 3, done, stop), Serial::TWaitResult::Done);
    EXPECT_EQ(done, 3u);
    Waiter waiter(device, stop);
    waiter.Join();
    EXPECT_EQ(waiter.events, Serial::EV_TXEMPTY);
    EXPECT_EQ(program.Receive(3), "abc");
}

TEST_F(PtyMasterDeviceTest, WhatIsWrittenWithNobodyThereIsNotReadByTheNextProgram)
{
    FarEnd(pty.LinkPath()).Close();
    std::uint32_t done = 0;
    EXPECT_EQ(device.WriteFile("stale", 5, done, stop), Serial::TWaitResult::Done);
    EXPECT_EQ(done, 5u);
    FarEnd next(pty.LinkPath());
    EXPECT_FALSE(next.Readable());
    device.WriteFile("new", 3, done, stop);
    EXPECT_EQ(next.Receive(3), "new");
}

TEST_F(PtyMasterDeviceTest, StopEndsAWaitWithOrWithoutAFarEnd)
{
    device.SetCommMask(Serial::EV_RXCHAR | Serial::EV_TXEMPTY);
    for (const bool farEndGone : {false, true}) {
        if (farEndGone) FarEnd(pty.LinkPath()).Close();
        Waiter waiter(device, stop);
        stop.Set();
        waiter.Join();
        EXPECT_EQ(waiter.result, Serial::TWaitResult::Stopped);
        EXPECT_EQ(waiter.events, 0u);
        stop.Reset();
    }
}

TEST_F(PtyMasterDeviceTest, NoModemLinesAndSettingsStayWithTheFarEnd)
{
    std::uint32_t status = 0;
    EXPECT_FALSE(device.GetCommModemStatus(status));
    EXPECT_FALSE(device.EscapeCommFunction(Serial::SETDTR));
    Serial::DCB dcb;
    ASSERT_TRUE(device.GetCommState(dcb));
    EXPECT_EQ(dcb.ByteSize, 8);
    dcb.ByteSize = 5;
    EXPECT_TRUE(device.SetCommState(dcb));
    Serial::DCB after;
    ASSERT_TRUE(device.GetCommState(after));
    EXPECT_EQ(after.ByteSize, 8);
}
