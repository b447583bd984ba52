/*
 * These tests replay timed scripts against TReplyGatherer and check where it ends a reply, either
 * at its known length, after 5 bytes for an exception, or at a 50 ms silence, and which bytes it
 * counts as late. TScript calls the gatherer in the order a session does. Before each request it
 * calls BeforeRequest, then reports late bytes, then Await. On each arrival it calls BytesCame,
 * then Add, then Ended. While waiting it looks at each NextLook, trying Ended and then TimedOut,
 * and it calls StopWaiting once a reply or time-out has been told. Each case compares the
 * resulting log text.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/tool/ModbusBytes.h"
#include "tool/cli/ReplyGatherer.h"

using namespace Kestrion;

namespace {

using TTime = TReplyGatherer::TTime;

// A step of a script: at Ms milliseconds a request goes, bytes come, or the session, woken by
// some other message, asks whether the reply has ended.
struct TStep {
    // The step kind decides which of the session's three actions Run performs.
    enum { kSend, kCame, kAsk } Kind;
    // The step's time in milliseconds from the clock's zero, and it may be fractional, such as
    // 59.9.
    double Ms;
    // The bytes as spaced hex, used only by kCame steps.
    std::string Bytes;
};

TStep Send(double ms) { return {TStep::kSend, ms, ""}; }
TStep Came(double ms, const std::string& bytes) { return {TStep::kCame, ms, bytes}; }
TStep Ask(double ms) { return {TStep::kAsk, ms, ""}; }

// Turns a possibly fractional millisecond count into a time point that far after the clock's zero.
// duration_cast drops anything finer than the clock's tick.
TTime At(double ms)
{
    return TTime{} + std::chrono::duration_cast<TTime::duration>(std::chrono::duration<double, std::milli>(ms));
}

// "%g" gives "100" for whole values and "59.9" or "109.95" otherwise, which matches the times
// written in the expected logs.
std::string MsText(TTime time)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", std::chrono::duration<double, std::milli>(time - TTime{}).count());
    return text;
}

// Drives a gatherer as kestrion-cli's session does, at the script's times, and writes what the
// session would tell: "late N" when late bytes are dropped (before each request and at the
// end), "RX@ms bytes" for a reply and "none@ms" for a time-out, separated by "; ".
class TScript {
public:
    // The timeout is kept as milliseconds and is added to each request's send time to give its
    // deadline.
    TScript(const TReplyRule& rule, int timeoutMs) : rule_(rule), timeout_(timeoutMs) {}

    // Before each step, WaitUntil lets every look that falls due at or before that time happen
    // first. This way a time-out or silence end that comes earlier is logged before the step.
    std::string Run(const std::vector<TStep>& steps)
    {
        for (const TStep& step : steps) {
            const TTime at = At(step.Ms);
            WaitUntil(at);
            switch (step.Kind) {
            case TStep::kSend: Request(at); break;
            case TStep::kCame: Bytes(at, ModbusTest::Hex(step.Bytes)); break;
            case TStep::kAsk: Look(at); break;
            }
        }
        // Waiting to the end of time runs any pending look. The loop stops only because each look
        // either tells something or is logged as stuck, and either way waiting stops.
        WaitUntil(TTime::max());
        TellLate();
        return log_;
    }

private:
    // BeforeRequest comes first so bytes left from earlier are counted late and reported before
    // the new wait begins.
    void Request(TTime at)
    {
        gatherer_.BeforeRequest(at);
        TellLate();
        gatherer_.Await(rule_, at + timeout_);
        waiting_ = true;
    }

    // The arrival time is stamped before the bytes are added, and Ended is asked right away. So a
    // reply of known length ends at its last byte's time, as in "RX@10".
    void Bytes(TTime at, const ModbusTest::Bytes& bytes)
    {
        gatherer_.BytesCame(at);
        gatherer_.Add(bytes.data(), bytes.size());
        if (const std::size_t length = gatherer_.Ended(at)) Reply(at, length);
    }

    // The session's wait: it looks whenever the gatherer says, until `until`. A look then that
    // finds neither the reply nor the time-out would look again at the same time.
    void WaitUntil(TTime until)
    {
        while (waiting_ && gatherer_.NextLook() <= until) {
            const TTime look = gatherer_.NextLook();
            // A look that tells nothing at its own NextLook would be repeated at the same time
            // forever, so it is logged as "stuck" and the wait is ended. No case expects "stuck".
            if (Look(look)) continue;
            Tell("stuck@" + MsText(look));
            StopWaiting();
        }
    }

    // The session's look at `now` while it waits: the reply, the time-out, or on with the wait.
    bool Look(TTime now)
    {
        // An Ask step that comes after the reply or the time-out does nothing.
        if (!waiting_) return false;
        // A nonzero result is the reply's length, and zero means it has not ended.
        if (const std::size_t length = gatherer_.Ended(now)) {
            Reply(now, length);
            return true;
        }
        if (!gatherer_.TimedOut(now)) return false;
        Tell("none@" + MsText(now));
        StopWaiting();
        return true;
    }

    void StopWaiting()
    {
        gatherer_.StopWaiting();
        waiting_ = false;
    }

    // Only the first length bytes are printed, and length can be shorter than what came. With
    // --expect 4 a 7-byte reply prints as "01 03 02 00".
    void Reply(TTime now, std::size_t length)
    {
        Tell("RX@" + MsText(now) + " " + ModbusTest::ToHex(ModbusTest::Bytes(gatherer_.Reply(), gatherer_.Reply() + length)));
        StopWaiting();
    }

    void TellLate()
    {
        if (const unsigned long late = gatherer_.TakeLate()) Tell("late " + std::to_string(late));
    }

    void Tell(const std::string& what) { log_ += (log_.empty() ? "" : "; ") + what; }

    const TReplyRule rule_;
    const std::chrono::milliseconds timeout_;
    TReplyGatherer gatherer_;
    // This is the script's own record of a pending request, so looks and waits stop once a reply
    // or time-out has been told.
    bool waiting_ = false;
    std::string log_;
};

// Read one holding register: a 7-byte reply; with --expect 20 or 4; a function the length rules
// do not know.
constexpr TReplyRule kRead{0x03, 7, 7};
constexpr TReplyRule kExpect20{0x03, 0, 20};
constexpr TReplyRule kExpect4{0x03, 0, 4};
// The limit is the whole receive buffer, which is the length the buffer test below expects an
// overlong reply to be cut to.
constexpr TReplyRule kUnknown{0x41, 0, kReceiveBufferSize};

// kBadReply differs from kReply only in its last byte, so its check fails. The exceptions carry
// the function with its high bit set, 0x83 for 0x03 and 0xC1 for 0x41.
const std::string kReply = "01 03 02 00 2A 39 9B";
const std::string kBadReply = "01 03 02 00 2A 39 00";
const std::string kException = "01 83 02 C0 F1";
const std::string kUnknownException = "01 C1 01 B0 50";

}  // namespace

// Here is how the late-reply case works. The 100 ms time-out is told at 100, and "01 03" at 150 is
// late. When the request goes at 170, those 2 bytes are reported. The "02" at 190 is 40 ms after
// 150, so it still belongs to the late reply and is dropped. The reply at 245 comes after 55 ms of
// silence, so it is taken, and the 1 dropped byte is reported at the end.
TEST(ReplyGathererTest, WhereTheReplyEnds)
{
    struct Case {
        const char* what;
        TReplyRule rule;
        int timeoutMs;
        std::vector<TStep> steps;
        std::string told;
    } cases[] = {
        {"a reply of its known length ends with its last byte, what follows is late", kRead, 1000,
         {Send(0), Came(10, kReply), Came(15, "FF FF")}, "RX@10 " + kReply + "; late 2"},
        {"a frame behind the reply in the same read is late", kRead, 1000,
         {Send(0), Came(10, kReply + " FF FF")}, "RX@10 " + kReply + "; late 2"},
        {"an exception reply ends after its 5 bytes", kRead, 1000,
         {Send(0), Came(10, kException + " FF")}, "RX@10 " + kException + "; late 1"},
        {"an exception reply ends after its 5 bytes also to a function the length rules do not know", kUnknown, 1000,
         {Send(0), Came(10, kUnknownException), Came(15, "01 02 03")}, "RX@10 " + kUnknownException + "; late 3"},
        {"a reply to a function the length rules do not know ends at the silence, whole", kUnknown, 1000,
         {Send(0), Came(10, "01 41 00"), Came(30, "01 02")}, "RX@80 01 41 00 01 02"},
        {"a reply in parts 5 ms apart is whole", kRead, 1000,
         {Send(0), Came(10, "01 03 02"), Came(15, "00 2A 39 9B"), Came(20, "FF")}, "RX@15 " + kReply + "; late 1"},
        {"a reply in parts 49 ms apart is whole", kRead, 1000,
         {Send(0), Came(10, "01 03 02"), Came(59, "00 2A 39 9B")}, "RX@59 " + kReply},
        {"a reply in parts 49.9 ms apart is whole, also asked just before its second part", kRead, 1000,
         {Send(0), Came(10, "01 03 02"), Ask(59.8), Came(59.9, "00 2A 39 9B")}, "RX@59.9 " + kReply},
        {"an unknown reply asked within its silence has not ended", kUnknown, 1000,
         {Send(0), Came(10, "01 41 00"), Ask(20), Ask(59.9), Came(59.95, "01")}, "RX@109.95 01 41 00 01"},
        {"parts 50 ms apart are cut at the silence, the rest is late", kRead, 1000,
         {Send(0), Came(10, "01 03 02"), Came(60, "00 2A 39 9B")}, "RX@60 01 03 02; late 4"},
        {"with --expect the silence ends it and bytes within it are in the reply", kExpect20, 1000,
         {Send(0), Came(10, kReply), Came(15, "FF FF")}, "RX@65 " + kReply + " FF FF"},
        {"with --expect an exception reply still ends after its 5 bytes", kExpect20, 1000,
         {Send(0), Came(10, kException)}, "RX@10 " + kException},
        {"with --expect shorter than what came the reply is cut to it, the rest not late", kExpect4, 1000,
         {Send(0), Came(10, kReply)}, "RX@60 01 03 02 00"},
        {"a reply whose check fails at its length waits for the silence, then is cut to that length", kRead, 1000,
         {Send(0), Came(10, kBadReply), Came(15, "FF")}, "RX@65 " + kBadReply},
        {"a late reply still coming when the request goes is dropped until a 50 ms silence", kRead, 100,
         {Send(0), Came(150, "01 03"), Send(170), Came(190, "02"), Came(245, kReply)},
         "none@100; late 2; RX@245 " + kReply + "; late 1"},
        {"a late reply never silent for 50 ms takes the request's reply with it", kRead, 100,
         {Send(0), Came(150, "01 03"), Send(170), Came(190, "02"), Came(230, kReply)}, "none@100; late 2; none@270; late 8"},
        {"late bytes silent for 50 ms when the request goes do not hold back its reply", kRead, 100,
         {Send(0), Came(150, "01 03"), Send(200), Came(210, kReply)}, "none@100; late 2; RX@210 " + kReply},
        {"a reply taken just before the request leaves no late reply in flight", kRead, 100,
         {Send(0), Came(10, kReply), Send(20), Came(30, kReply)}, "RX@10 " + kReply + "; RX@30 " + kReply},
        {"nothing gathered: no reply at the time-out, and none before it", kRead, 100, {Send(0), Ask(50), Ask(99.9)}, "none@100"},
        {"bytes after the time-out are late", kRead, 100, {Send(0), Came(150, kReply)}, "none@100; late 7"},
        {"bytes with no request waiting are late", kRead, 100, {Came(5, "01 02"), Send(100)}, "late 2; none@200"},
        {"a reply begun within the time has until its silence", kUnknown, 100,
         {Send(0), Came(90, "01 41"), Ask(120), Came(130, "00")}, "RX@180 01 41 00"},
        {"a reply of known length begun within the time ends when it is whole", kRead, 100,
         {Send(0), Came(90, "01 03 02"), Came(130, "00 2A 39 9B")}, "RX@130 " + kReply},
    };
    // Each case gets a fresh TScript, so no gatherer state carries from one case to the next.
    for (const auto& c : cases) EXPECT_EQ(TScript(c.rule, c.timeoutMs).Run(c.steps), c.told) << c.what;
}

// The wait starts with Await alone, without BeforeRequest, and all the bytes come in one Add at 10
// ms. At 59 ms only 49 ms of silence have passed, so nothing has ended. At 60 ms the reply ends,
// holding exactly the buffer's size, and the 10 extra bytes are neither kept nor counted late.
TEST(ReplyGathererTest, AReplyLongerThanTheBufferKeepsWhatFits)
{
    TReplyGatherer gatherer;
    gatherer.Await(kUnknown, At(100));
    const ModbusTest::Bytes bytes(kReceiveBufferSize + 10, 0x41);
    gatherer.BytesCame(At(10));
    gatherer.Add(bytes.data(), bytes.size());
    EXPECT_EQ(gatherer.Ended(At(59)), 0u);
    EXPECT_EQ(gatherer.Ended(At(60)), static_cast<std::size_t>(kReceiveBufferSize));
    // A reply that has already been told is not returned again by a later Ended.
    EXPECT_EQ(gatherer.Ended(At(70)), 0u) << "a reply is told once";
    EXPECT_EQ(gatherer.TakeLate(), 0u) << "what does not fit is dropped, not late";
}
