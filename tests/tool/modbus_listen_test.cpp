// The listener's pure pieces: frames cut by silence and by length, and frames paired into
// exchanges, each a table of cases over bytes and times.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tool/ModbusBytes.h"
#include "tool/common/ModbusPair.h"
#include "tool/common/ModbusSplit.h"

using namespace Kestrion;
using namespace ModbusTest;
using std::chrono::microseconds;
using std::chrono::milliseconds;

namespace {

// Every time here is an offset from the clock's zero point t0. In kTimes a character takes 1 ms;
// the cases treat 1500 us as the longest gap allowed inside a frame and 3500 us as the silence a
// frame needs before it.
const TMonitorClock::time_point t0{};
// A line of one character a millisecond.
const TSplitTimes kTimes{milliseconds(1), microseconds(1500), microseconds(3500), milliseconds(0)};

// "01 03 ... ok" or "... bad", with " gap" and " short" for the framing faults.
std::string Describe(const TTimedFrame& f)
{
    // The flags follow the TTimedFrame fields: CheckHolds gives ok or bad, GapInside adds gap, and
    // ShortSilence adds short.
    return ToHex(f.Bytes) + (f.CheckHolds ? " ok" : " bad") + (f.GapInside ? " gap" : "") + (f.ShortSilence ? " short" : "");
}

std::vector<std::string> Describe(const std::vector<TTimedFrame>& frames)
{
    std::vector<std::string> texts;
    for (const auto& f : frames) texts.push_back(Describe(f));
    return texts;
}

// Bytes read at a time (from t0).
struct Read {
    Bytes bytes;
    microseconds at;
};

// Each read's offset becomes a time point after t0, and the reads keep their order, so SplitRun
// sees them in the order they arrived.
std::vector<TArrival> Arrivals(const std::vector<Read>& reads)
{
    std::vector<TArrival> run;
    for (const Read& r : reads) run.push_back({r.bytes, t0 + r.at});
    return run;
}

Bytes Join(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// With the check code the request is 8 bytes and the reply 9, so on this line they take 8 ms and 9
// ms.
const Bytes kRequest = Frame("01 03 00 00 00 02");
const Bytes kReply = Frame("01 03 04 00 00 00 01");
const std::string kRequestText = ToHex(kRequest), kReplyText = ToHex(kReply);

}  // namespace

// SplitRun reckons each byte's time back from its read's time at one character a byte. For the
// request and reply read together at 17 ms, the 17 bytes began at 0, so the reply follows the
// request's end at 8 ms with no silence and is marked short. The garbage is parted from the
// request by the length rules, with no silence between them.
TEST(SplitRunTest, ByLengthWhereTheSilenceDoesNotShow)
{
    const struct {
        const char* what;
        std::vector<Read> reads;
        std::optional<microseconds> previousEnd;
        std::vector<std::string> frames;
    } cases[] = {
        {"a request", {{kRequest, microseconds(8000)}}, std::nullopt, {kRequestText + " ok"}},
        {"a request and its reply in one read", {{Join(kRequest, kReply), microseconds(17000)}}, std::nullopt,
         {kRequestText + " ok", kReplyText + " ok short"}},
        {"garbage before a request", {{Join(Hex("FF 00 55"), kRequest), microseconds(11000)}}, std::nullopt,
         {"FF 00 55 bad", kRequestText + " ok short"}},
        {"a reply whose check fails", {{Hex("01 03 04 00 00 00 01 3B F4"), microseconds(9000)}}, std::nullopt,
         {"01 03 04 00 00 00 01 3B F4 bad"}},
        {"a gap of two characters inside a request",
         {{Bytes(kRequest.begin(), kRequest.begin() + 4), microseconds(4000)},
          {Bytes(kRequest.begin() + 4, kRequest.end()), microseconds(10000)}},
         std::nullopt, {kRequestText + " ok gap"}},
        {"a gap of one character is allowed",
         {{Bytes(kRequest.begin(), kRequest.begin() + 4), microseconds(4000)},
          {Bytes(kRequest.begin() + 4, kRequest.end()), microseconds(9000)}},
         std::nullopt, {kRequestText + " ok"}},
        {"two characters after the frame before", {{kRequest, microseconds(10000)}}, microseconds(0), {kRequestText + " ok short"}},
        {"four characters after it", {{kRequest, microseconds(12000)}}, microseconds(0), {kRequestText + " ok"}},
        {"a function the length rules do not know, whole", {{Frame("01 11 02 AA FF"), microseconds(7000)}}, std::nullopt,
         {ToHex(Frame("01 11 02 AA FF")) + " ok"}},
        {"too few bytes for a frame", {{Hex("01 03"), microseconds(2000)}}, std::nullopt, {"01 03 bad"}},
    };
    for (const auto& c : cases) {
        std::optional<TMonitorClock::time_point> previous;
        if (c.previousEnd) previous = t0 + *c.previousEnd;
        EXPECT_EQ(Describe(SplitRun(Arrivals(c.reads), kTimes, previous)), c.frames) << c.what;
    }
}

// Start is the read time minus one character time for each of the eight bytes, and End is the read
// time itself.
TEST(SplitRunTest, AFramesTimesComeFromItsReads)
{
    // Eight bytes read at 8 ms on a line of 1 ms a character: the first began at 0.
    const auto frames = SplitRun(Arrivals({{kRequest, microseconds(8000)}}), kTimes, std::nullopt);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].Start, t0);
    EXPECT_EQ(frames[0].End, t0 + milliseconds(8));
}

// Arrived holds bytes in the open run without emitting them. The run ends 3500 us after its last
// byte, at 8 ms + 3.5 ms = 11.5 ms, and a Tick at or after that moment flushes it into out. After
// the flush RunEnds is empty until more bytes arrive.
TEST(FrameSplitterTest, ARunEndsWhenItsSilenceHasPassed)
{
    TFrameSplitter splitter(kTimes);
    std::vector<TTimedFrame> out;
    splitter.Arrived(kRequest.data(), kRequest.size(), t0 + milliseconds(8), out);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(splitter.RunEnds(), t0 + microseconds(11500));
    splitter.Tick(t0 + microseconds(11499), out);
    EXPECT_TRUE(out.empty());
    splitter.Tick(t0 + microseconds(11500), out);
    EXPECT_EQ(Describe(out), std::vector<std::string>{kRequestText + " ok"});
    EXPECT_FALSE(splitter.RunEnds());
    // The reply comes after the silence, and ends at its own.
    splitter.Arrived(kReply.data(), kReply.size(), t0 + milliseconds(25), out);
    splitter.Tick(t0 + microseconds(28500), out);
    EXPECT_EQ(Describe(out), (std::vector<std::string>{kRequestText + " ok", kReplyText + " ok"}));
}

// No Tick runs between the two reads, so the reply read at 40 ms lands in the request's run; the
// Tick at 44 ms is past its end at 43.5 ms and yields two frames cut by length.
TEST(FrameSplitterTest, BytesReadLateJoinTheRunAndTheLengthRulesPartThem)
{
    // The listener was not awake at the end of the request's silence: the reply's bytes, read
    // long after, join the request's run, and are parted from it by length.
    TFrameSplitter splitter(kTimes);
    std::vector<TTimedFrame> out;
    splitter.Arrived(kRequest.data(), kRequest.size(), t0 + milliseconds(8), out);
    splitter.Arrived(kReply.data(), kReply.size(), t0 + milliseconds(40), out);
    EXPECT_TRUE(out.empty());
    splitter.Tick(t0 + milliseconds(44), out);
    EXPECT_EQ(Describe(out), (std::vector<std::string>{kRequestText + " ok", kReplyText + " ok"}));
}

namespace {

// A frame heard from `start` to `end` ms.
struct Heard {
    Bytes bytes;
    int start, end;
    bool holds = true;
};

// "exchange REQUEST -> REPLY 3ms [flags]" and the like.
std::string Describe(const TBusEvent& e)
{
    static const char* const kinds[] = {"exchange", "broadcast", "no reply", "unasked reply", "check failed"};
    std::string text = kinds[static_cast<int>(e.Kind)];
    if (!e.Request.empty()) text += " " + ToHex(e.Request);
    if (!e.Reply.empty()) text += " -> " + ToHex(e.Reply);
    if (e.ResponseTime) text += " " + std::to_string(std::chrono::duration_cast<milliseconds>(*e.ResponseTime).count()) + "ms";
    static const char* const flags[] = {"check", "address", "masters", "gap", "short"};
    for (int bit = 0; bit < 5; ++bit) {
        if (e.Flags & (1u << bit)) text += std::string(" !") + flags[bit];
    }
    return text;
}

}  // namespace

// The cases show the response time running from the request's end to the reply's end: 21 - 8 = 13
// ms. The 1000 ms wait starts at the request's end at 8 ms, so a Tick at 1008 ms still waits and
// one at 1009 ms reports no reply. A second request before a reply marks both exchanges with
// masters. A broadcast to address 0 is reported without any wait, and the request after it still
// pairs normally.
TEST(ExchangePairerTest, RepliesFindTheirRequestsAndFaultsAreNamed)
{
    const Bytes exception = Frame("01 83 02"), other = Frame("02 03 04 00 00 00 01"), otherRequest = Frame("02 03 00 00 00 01");
    const Bytes broadcast = Frame("00 06 00 01 00 05"), garbled = Hex("01 03 04 00 00 00 01 00 00");
    const std::string other1 = ToHex(other), otherRequestText = ToHex(otherRequest);
    const struct {
        const char* what;
        std::vector<Heard> frames;
        int tickAt;  // ms, then Tick
        std::vector<std::string> events;
    } cases[] = {
        {"a request and its reply", {{kRequest, 0, 8}, {kReply, 12, 21}}, 30, {"exchange " + kRequestText + " -> " + kReplyText + " 13ms"}},
        {"an exception reply", {{kRequest, 0, 8}, {exception, 12, 17}}, 30,
         {"exchange " + kRequestText + " -> " + ToHex(exception) + " 9ms"}},
        {"no reply within the time-out", {{kRequest, 0, 8}}, 1009, {"no reply " + kRequestText}},
        {"still within it", {{kRequest, 0, 8}}, 1008, {}},
        {"a reply after the time-out", {{kRequest, 0, 8}, {kReply, 1100, 1109}}, 1200,
         {"no reply " + kRequestText, "unasked reply -> " + kReplyText}},
        {"a reply with no request", {{kReply, 0, 9}}, 30, {"unasked reply -> " + kReplyText}},
        {"a reply from another address", {{kRequest, 0, 8}, {other, 12, 21}}, 30,
         {"exchange " + kRequestText + " -> " + other1 + " 13ms !address"}},
        {"a second request before the reply: two masters", {{kRequest, 0, 8}, {otherRequest, 12, 20}, {other, 24, 33}}, 40,
         {"no reply " + kRequestText + " !masters", "exchange " + otherRequestText + " -> " + other1 + " 13ms !masters"}},
        {"a damaged reply", {{kRequest, 0, 8}, {garbled, 12, 21, false}}, 30,
         {"exchange " + kRequestText + " -> " + ToHex(garbled) + " 13ms !check"}},
        {"bytes that fail, nothing asked", {{Hex("FF 00 55"), 0, 3, false}}, 30, {"check failed -> FF 00 55"}},
        {"a broadcast", {{broadcast, 0, 8}, {kRequest, 20, 28}, {kReply, 32, 41}}, 50,
         {"broadcast " + ToHex(broadcast), "exchange " + kRequestText + " -> " + kReplyText + " 13ms"}},
    };
    for (const auto& c : cases) {
        TExchangePairer pairer(milliseconds(1000));
        std::vector<TBusEvent> out;
        for (const Heard& h : c.frames) {
            // The fields in order are bytes, start, end, check holds, gap inside and short
            // silence, so these frames carry no framing faults.
            TTimedFrame frame{h.bytes, t0 + milliseconds(h.start), t0 + milliseconds(h.end), h.holds, false, false};
            pairer.Frame(frame, out);
        }
        pairer.Tick(t0 + milliseconds(c.tickAt), out);
        std::vector<std::string> events;
        for (const auto& e : out) events.push_back(Describe(e));
        EXPECT_EQ(events, c.events) << c.what;
    }
}

// The gap fault comes from the request and the short-silence fault from the reply; the one
// exchange carries both. A reply that has arrived ends the wait, so WaitEnds is empty afterwards.
TEST(ExchangePairerTest, TheFramingFaultsOfEitherFrameGoWithTheExchange)
{
    TExchangePairer pairer(milliseconds(1000));
    std::vector<TBusEvent> out;
    pairer.Frame({kRequest, t0, t0 + milliseconds(8), true, true, false}, out);
    pairer.Frame({kReply, t0 + milliseconds(9), t0 + milliseconds(18), true, false, true}, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].Flags, unsigned(flagGapInside | flagShortSilence));
    EXPECT_FALSE(pairer.WaitEnds());
}
