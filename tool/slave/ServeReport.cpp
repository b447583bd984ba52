/*
 * Turns one served request into a single log line. The request's bytes come first in hex, then an
 * arrow, then result.Outcome picks either the reply's bytes or the reason none was sent.
 */
#include "tool/slave/ServeReport.h"

#include <cstdio>

#include "tool/common/ModbusDecode.h"

namespace Kestrion {

namespace {

std::string ExceptionText(std::uint8_t code)
{
    char text[16];
    // Two hex digits, so code 2 gives "exception 02: " followed by ExceptionName's text.
    std::snprintf(text, sizeof text, "exception %02X: ", code);
    return text + std::string(ExceptionName(code));
}

}  // namespace

std::string DescribeServe(const std::uint8_t* request, std::size_t length, const TServeResult& result, const std::uint8_t* reply)
{
    std::string line = HexBytes(request, length) + " -> ";
    switch (result.Outcome) {
    case TServeOutcome::Replied: return line + HexBytes(reply, result.ReplyLength);
    case TServeOutcome::Exception: return line + HexBytes(reply, result.ReplyLength) + " (" + ExceptionText(result.ExceptionCode) + ")";
    case TServeOutcome::Broadcast:
        // A broadcast never gets a reply: a nonzero ExceptionCode marks one the slave refused,
        // zero one it carried out.
        return line + (result.ExceptionCode ? "no reply (broadcast refused, " + ExceptionText(result.ExceptionCode) + ")"
                                            : std::string("no reply (broadcast carried out)"));
    case TServeOutcome::OtherAddress: return line + "ignored: another address";
    case TServeOutcome::BadCrc: return line + "ignored: check code failed";
    case TServeOutcome::TooShort: return line + "ignored: too short for a frame";
    case TServeOutcome::TooLong:
        return line + "ignored: " + std::to_string(length) + " bytes, longer than a frame (" + std::to_string(TModbusSlave::MaxFrame) +
               ")";
    }
    // Reached only for an Outcome none of the cases name; the line then holds the request alone.
    return line;
}

}  // namespace Kestrion
