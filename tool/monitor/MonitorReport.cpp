/*
 * Turns each bus event into one set of text fields, built once by Fields, and lays them out three
 * ways: a line for people, a CSV row, or a JSON object. Fields left empty are dropped from JSON,
 * and EventLine picks the fields to show by the event's kind. TMonitorSummary counts events per
 * slave address in an ordered map, so Text lists slaves by ascending address. It keeps every
 * response time so the minimum, median and maximum can be found at the end.
 */
#include "tool/monitor/MonitorReport.h"

#include <algorithm>
#include <cstdio>

#include "tool/common/ModbusLengths.h"

namespace Kestrion {

namespace {

// Indexed by the numeric value of TBusEventKind, so the order here must follow the enum's.
constexpr const char* kKindNames[] = {"exchange", "broadcast", "no reply", "reply without request", "check failed"};
// Entry i names bit i of an event's Flags; Fields tests exactly as many bits as there are names.
constexpr const char* kFlagNames[] = {"check failed", "wrong address", "two masters", "gap inside frame", "short silence"};

// The fields of an event as text, shared by the three forms.
struct TFields {
    // Each field stays empty where the event has nothing for it; JSON then omits that member,
    // while CSV leaves the column blank.
    std::string Kind, Address, Function, Asked, Request, Reply, Values, ResponseMs;
    std::vector<std::string> Flags;
};

std::string Hex2(unsigned byte)
{
    // Two hex digits plus the terminator fit, since callers pass byte values up to 0xFF.
    char text[4];
    std::snprintf(text, sizeof text, "%02X", byte);
    return text;
}

TFields Fields(const TBusEvent& e, TRegisterFormat format)
{
    TFields f;
    f.Kind = kKindNames[static_cast<int>(e.Kind)];
    // Uses the request when there is one, otherwise the reply, so unasked replies and failed
    // frames still show an address and function.
    const std::vector<std::uint8_t>& head = e.Request.empty() ? e.Reply : e.Request;
    if (head.size() >= 2) {
        f.Address = std::to_string(head[0]);
        // Masks the exception bit so an exception reply's 0x83 shows as function 03.
        f.Function = Hex2(head[1] & ~kExceptionFlag);
    }
    if (!e.Request.empty()) {
        f.Asked = DescribeRequest(e.Request.data(), e.Request.size());
        f.Request = HexBytes(e.Request.data(), e.Request.size());
    }
    f.Reply = HexBytes(e.Reply.data(), e.Reply.size());
    // Values are decoded only for an exchange, the one kind that has both halves.
    if (e.Kind == TBusEventKind::Exchange) f.Values = DecodeReply(e.Request.data(), e.Request.size(), e.Reply.data(), e.Reply.size(), format);
    if (e.ResponseTime) {
        char ms[32];
        // Response time in milliseconds with three decimals, i.e. to the microsecond.
        std::snprintf(ms, sizeof ms, "%.3f", std::chrono::duration<double, std::milli>(*e.ResponseTime).count());
        f.ResponseMs = ms;
    }
    for (unsigned bit = 0; bit < std::size(kFlagNames); ++bit) {
        if (e.Flags & (1u << bit)) f.Flags.push_back(kFlagNames[bit]);
    }
    return f;
}

std::string Joined(const std::vector<std::string>& items, const char* separator)
{
    std::string text;
    // Puts the separator before every item but the first; an empty list gives an empty string.
    for (std::size_t i = 0; i < items.size(); ++i) text += (i ? separator : "") + items[i];
    return text;
}

// A CSV field: quoted when it holds a comma, a quote or a line break.
std::string Csv(const std::string& text)
{
    // Only Asked, Values and the flag list go through this; the other columns are numbers or hex
    // bytes without commas. Quotes are doubled, so a"b becomes "a""b".
    if (text.find_first_of(",\"\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (const char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

// A JSON string: the texts here are ASCII without control characters, but quotes and
// backslashes are escaped all the same.
std::string Json(const std::string& text)
{
    std::string quoted = "\"";
    for (const char c : text) {
        // Quotes and backslashes get a backslash in front; nothing else is escaped.
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace

std::string EventLine(const TBusEvent& event, const std::string& time, TRegisterFormat format)
{
    const TFields f = Fields(event, format);
    std::string line = time + "  ";
    switch (event.Kind) {
    case TBusEventKind::Exchange:
        line += f.Address + " " + f.Function + "  " + f.Asked + "  ->  " + f.Values + "  " + f.ResponseMs + " ms";
        break;
    // A broadcast prints address 0 itself rather than f.Address.
    case TBusEventKind::Broadcast: line += "0 " + f.Function + "  " + f.Asked + "  (broadcast)"; break;
    case TBusEventKind::NoReply: line += f.Address + " " + f.Function + "  " + f.Asked + "  ->  no reply"; break;
    case TBusEventKind::UnaskedReply: line += "reply without request: " + f.Reply; break;
    case TBusEventKind::CheckFailed: line += "check failed: " + f.Reply; break;
    }
    if (!f.Flags.empty()) line += "  [" + Joined(f.Flags, ", ") + "]";
    return line;
}

std::string CsvHeader()
{
    return "time,kind,address,function,asked,request,reply,values,response_ms,flags";
}

std::string CsvRow(const TBusEvent& event, const std::string& time, TRegisterFormat format)
{
    const TFields f = Fields(event, format);
    // The column order must match CsvHeader; flags inside the one column are separated by
    // semicolons, not commas.
    return Joined({time, f.Kind, f.Address, f.Function, Csv(f.Asked), f.Request, f.Reply, Csv(f.Values), f.ResponseMs,
                   Csv(Joined(f.Flags, ";"))},
                  ",");
}

std::string JsonLine(const TBusEvent& event, const std::string& time, TRegisterFormat format)
{
    const TFields f = Fields(event, format);
    // Address and response_ms go in as bare JSON numbers, the rest as strings; flags always
    // appear, as an empty array when none are set.
    std::vector<std::string> members{"\"time\":" + Json(time), "\"kind\":" + Json(f.Kind)};
    if (!f.Address.empty()) members.push_back("\"address\":" + f.Address);
    if (!f.Function.empty()) members.push_back("\"function\":" + Json(f.Function));
    if (!f.Asked.empty()) members.push_back("\"asked\":" + Json(f.Asked));
    if (!f.Request.empty()) members.push_back("\"request\":" + Json(f.Request));
    if (!f.Reply.empty()) members.push_back("\"reply\":" + Json(f.Reply));
    if (!f.Values.empty()) members.push_back("\"values\":" + Json(f.Values));
    if (!f.ResponseMs.empty()) members.push_back("\"response_ms\":" + f.ResponseMs);
    std::vector<std::string> flags;
    for (const std::string& flag : f.Flags) flags.push_back(Json(flag));
    members.push_back("\"flags\":[" + Joined(flags, ",") + "]");
    return "{" + Joined(members, ",") + "}";
}

void TMonitorSummary::Add(const TBusEvent& e)
{
    // Two masters is counted from the flag before the switch, whatever the event's kind.
    if (e.Flags & flagTwoMasters) ++twoMasters_;
    switch (e.Kind) {
    case TBusEventKind::Broadcast: ++broadcasts_; return;
    case TBusEventKind::UnaskedReply: ++unasked_; return;
    case TBusEventKind::CheckFailed: ++checkFailed_; return;
    case TBusEventKind::NoReply: {
        // No-reply and exchange events are taken to carry their request, whose first byte is the
        // slave address; operator[] creates the slave's entry on first sight.
        TSlave& slave = slaves_[e.Request[0]];
        ++slave.Requests;
        ++slave.NoReply;
        return;
    }
    case TBusEventKind::Exchange: {
        TSlave& slave = slaves_[e.Request[0]];
        ++slave.Requests;
        ++slave.Replies;
        // A reply whose check failed is not also counted as an exception, even if its function
        // byte has the exception bit.
        if (e.Flags & flagCheckFailed) ++slave.CheckFailed;
        else if (e.Reply.size() >= 2 && (e.Reply[1] & kExceptionFlag)) ++slave.Exceptions;
        if (e.Flags & flagWrongAddress) ++slave.WrongAddress;
        if (e.ResponseTime) slave.ResponseMs.push_back(std::chrono::duration<double, std::milli>(*e.ResponseTime).count());
        return;
    }
    }
}

std::string TMonitorSummary::Text() const
{
    std::string text;
    char line[256];
    for (const auto& [address, s] : slaves_) {
        // snprintf into the 256-byte buffer truncates rather than overruns when the text is
        // longer.
        std::snprintf(line, sizeof line, "slave %u: requests %u, replies %u, exceptions %u, no reply %u, check failed %u, wrong address %u",
                      address, s.Requests, s.Replies, s.Exceptions, s.NoReply, s.CheckFailed, s.WrongAddress);
        text += line;
        if (!s.ResponseMs.empty()) {
            std::vector<double> ms = s.ResponseMs;
            std::sort(ms.begin(), ms.end());
            // The median index rounds down, so with four times it is the second smallest, and with
            // five the third.
            std::snprintf(line, sizeof line, "; response ms min %.3f, p50 %.3f, max %.3f", ms.front(), ms[(ms.size() - 1) / 2], ms.back());
            text += line;
        }
        text += "\n";
    }
    std::snprintf(line, sizeof line, "line: broadcasts %u, replies without request %u, frames failing their check %u, two masters %u\n",
                  broadcasts_, unasked_, checkFailed_, twoMasters_);
    return text + line;
}

}  // namespace Kestrion
