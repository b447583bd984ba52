#pragma once
// What Kestrion's window logs for requests to the kestrion-slave simulator at address 17, in the
// state the peer scripts leave it (its default content, and coil 1 set): the same expectation
// for the Linux window (kestrion_peer_test.cpp) and for Kestrion.exe under Wine
// (tests/wine/kestrion_window_test.cpp).
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/UnicodeString.h"
#include "tool/common/ModbusFrame.h"

namespace TestSupport {

struct TWindowExchange {
    std::string Request;  // as typed into the request box, with the reply length box at 0
    int Expected;         // the reply length the window derives
    std::string Reply;    // the log's line for the reply
};

// The log's line for a reply frame: its data and their CRC, which checks.
inline std::string ReplyLine(std::u16string_view data)
{
    return "RX:" + Rtl::ToUtf8(Kestrion::HexText(Kestrion::FrameWithCrc(*Kestrion::RequestBytes(data))));
}

// The log's line for the frame of a request as typed.
inline std::string RequestLine(const std::string& request)
{
    return "TX:" + Rtl::ToUtf8(Kestrion::HexText(Kestrion::FrameWithCrc(*Kestrion::RequestBytes(Rtl::FromUtf8(request)))));
}

inline std::vector<TWindowExchange> KestrionSlaveExchanges()
{
    return {
        {"11 01 00 00 00 11", 8, ReplyLine(u"11 01 03 57 55 01")},  // coil 1 was set before
        {"11 02 00 00 00 03", 6, ReplyLine(u"11 02 01 01")},
        {"11 04 00 00 00 02", 9, ReplyLine(u"11 04 04 10 00 10 01")},
        {"11 06 01 00 00 2A", 8, ReplyLine(u"11 06 01 00 00 2A")},
        {"11 10 01 01 00 01 02 00 2B", 8, ReplyLine(u"11 10 01 01 00 01")},
        {"11 17 01 00 00 02 01 02 00 01 02 00 2C", 9, ReplyLine(u"11 17 04 00 2A 00 2B")},
        {"11 03 01 02 00 01", 7, ReplyLine(u"11 03 02 00 2C")},
        {"11 03 27 10 00 01", 7, ReplyLine(u"11 83 02")},
    };
}

}  // namespace TestSupport
