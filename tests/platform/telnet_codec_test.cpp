// The telnet/COM-PORT-OPTION codec and the network names, by tables: what a server's bytes
// give (whole and cut at every point), what a client's commands are, and what the names are.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/serial/SerialDevice.h"
#include "platform/serial/net/ComPortValues.h"
#include "platform/serial/net/NetName.h"
#include "platform/serial/net/TelnetCodec.h"

using namespace Serial;
using namespace Serial::Net;

namespace {

using TBytes = std::vector<std::uint8_t>;

// Each byte becomes two upper-case hex digits and a space, so {0xFF, 0xF0} gives "FF F0 ". Every
// expected string in this file carries that trailing space. byte holds the three characters plus
// the terminating NUL.
std::string Hex(const std::uint8_t* p, std::size_t n)
{
    std::string text;
    char byte[4];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(byte, sizeof byte, "%02X ", p[i]);
        text += byte;
    }
    return text;
}

// Writes what the reader found as text: the data bytes, then each command.
struct TRecorder final : TTelnetSink {
    std::string events;
    // A negotiation prints as [verb option] in decimal. A COM-PORT command prints as [cp<command>
    // <value in hex>], so a baud answer of 9600 shows as [cp1 2580].
    void Received(const TTelnetEvent& e) override
    {
        char text[40];
        if (e.Kind == TTelnetEvent::TKind::Negotiation) std::snprintf(text, sizeof text, "[%u %u]", e.Verb, e.Option);
        else std::snprintf(text, sizeof text, "[cp%u %lX]", static_cast<unsigned>(e.Command), static_cast<unsigned long>(e.Value));
        events += text;
    }
};

// Feeds the input as two reads split at cut, through one reader that keeps its state between them.
// The second read writes after the n data bytes of the first. The result is the data in hex, a
// bar, then the events. data holds 256 bytes, so no input here may yield more data than that.
std::string ReadInPieces(const TBytes& in, std::size_t cut)
{
    TTelnetReader reader;
    TRecorder sink;
    std::uint8_t data[256];
    std::size_t n = reader.Read(in.data(), cut, data, sink);
    n += reader.Read(in.data() + cut, in.size() - cut, data + n, sink);
    return Hex(data, n) + "|" + sink.events;
}

}  // namespace

TEST(TelnetCodecTest, TheReaderPartsDataFromCommandsWhereverTheBytesAreCut)
{
    // In the baud answer, 101 maps to command 1, and the four value bytes 00 00 25 80 are read
    // big-endian as 0x2580, which is 9600. In the next case the doubled FF inside 00 01 FF FF 00
    // counts once, giving 0x0001FF00. A baud value of only two bytes, a code below the server's
    // range, code 100 and an unknown code all end without an event.
    struct Case {
        const char* what;
        TBytes in;
        const char* out;
    } cases[] = {
        {"data", {0x41, 0x00, 0x42}, "41 00 42 |"},
        {"a doubled 0xFF is one data byte", {0x01, 0xFF, 0xFF, 0x02}, "01 FF 02 |"},
        {"negotiation", {0xFF, 0xFB, 0x03, 0x41, 0xFF, 0xFD, 0x2C}, "41 |[251 3][253 44]"},
        {"baud rate answer", {0xFF, 0xFA, 0x2C, 101, 0x00, 0x00, 0x25, 0x80, 0xFF, 0xF0}, "|[cp1 2580]"},
        {"a doubled 0xFF inside a value", {0xFF, 0xFA, 0x2C, 101, 0x00, 0x01, 0xFF, 0xFF, 0x00, 0xFF, 0xF0}, "|[cp1 1FF00]"},
        {"parity answer amid data", {0x10, 0xFF, 0xFA, 0x2C, 103, 0x03, 0xFF, 0xF0, 0x11}, "10 11 |[cp3 3]"},
        {"modem state", {0xFF, 0xFA, 0x2C, 107, 0x31, 0xFF, 0xF0}, "|[cp7 31]"},
        {"line state", {0xFF, 0xFA, 0x2C, 106, 0x10, 0xFF, 0xF0}, "|[cp6 10]"},
        {"suspend has no value", {0xFF, 0xFA, 0x2C, 108, 0xFF, 0xF0}, "|[cp8 0]"},
        {"control answer", {0xFF, 0xFA, 0x2C, 105, 0x08, 0xFF, 0xF0}, "|[cp5 8]"},
        {"a value of the wrong width is dropped", {0xFF, 0xFA, 0x2C, 101, 0x25, 0x80, 0xFF, 0xF0, 0x07}, "07 |"},
        {"the client's own codes are dropped", {0xFF, 0xFA, 0x2C, 0x03, 0x03, 0xFF, 0xF0}, "|"},
        {"an unknown code is dropped", {0xFF, 0xFA, 0x2C, 120, 0x01, 0xFF, 0xF0}, "|"},
        {"the signature is dropped", {0xFF, 0xFA, 0x2C, 100, 'a', 'b', 0xFF, 0xF0}, "|"},
        {"another option's subnegotiation is dropped", {0xFF, 0xFA, 0x18, 0x00, 'x', 0xFF, 0xF0, 0x09}, "09 |"},
        {"commands of their own are skipped", {0x01, 0xFF, 0xF1, 0x02, 0xFF, 0xF9, 0x03}, "01 02 03 |"},
        {"a command inside a subnegotiation ends it", {0xFF, 0xFA, 0x2C, 107, 0xFF, 0xFB, 0x00, 0x05}, "05 |[251 0]"},
        {"an empty subnegotiation", {0xFF, 0xFA, 0xFF, 0xF0, 0x06}, "06 |"},
    };
    // Every cut from 0 to the full size must give the same output. So a command, a value or a
    // doubled 0xFF split across two reads has to be put back together by the reader.
    for (const Case& c : cases) {
        for (std::size_t cut = 0; cut <= c.in.size(); ++cut) EXPECT_EQ(ReadInPieces(c.in, cut), c.out) << c.what << ", cut at " << cut;
    }
}

TEST(TelnetCodecTest, AnOverlongSubnegotiationIsDroppedWholeAndTheStreamGoesOn)
{
    // The value runs to four times kMaxSubnegotiation bytes. The reader must drop it whole and go
    // on: the 0x44 after its end is still data, and the short modem state answer after that still
    // arrives as [cp7 10].
    TBytes in{0xFF, 0xFA, 0x2C, 107};
    in.insert(in.end(), TTelnetReader::kMaxSubnegotiation * 4, 0x31);
    in.insert(in.end(), {0xFF, 0xF0, 0x44, 0xFF, 0xFA, 0x2C, 107, 0x10, 0xFF, 0xF0});
    for (std::size_t cut = 0; cut <= in.size(); ++cut) EXPECT_EQ(ReadInPieces(in, cut), "44 |[cp7 10]") << "cut at " << cut;
}

TEST(TelnetCodecTest, CommandsAreTheBytesAServerExpects)
{
    struct Case {
        TTelnetCommand command;
        const char* bytes;
    } cases[] = {
        {NegotiationCommand(WILL, OPT_COM_PORT), "FF FB 2C "},
        {ComPortCommand(TComPortCommand::SetBaudRate, 9600), "FF FA 2C 01 00 00 25 80 FF F0 "},
        {ComPortCommand(TComPortCommand::SetBaudRate, 0x0000FFFF), "FF FA 2C 01 00 00 FF FF FF FF FF F0 "},
        {ComPortCommand(TComPortCommand::SetParity, 3), "FF FA 2C 03 03 FF F0 "},
        {ComPortCommand(TComPortCommand::SetModemStateMask, 0xFF), "FF FA 2C 0B FF FF FF F0 "},
        {ComPortCommand(TComPortCommand::FlowControlSuspend, 0), "FF FA 2C 08 FF F0 "},
        {ComPortCommand(TComPortCommand::PurgeData, 3), "FF FA 2C 0C 03 FF F0 "},
    };
    // A request uses the client's code, so SetBaudRate is 01. Each 0xFF inside the value is
    // doubled, so 0xFFFF goes out as FF FF FF FF. FlowControlSuspend carries no value byte at all.
    for (const Case& c : cases) EXPECT_EQ(Hex(c.command.Bytes, c.command.Size), c.bytes);

    TTelnetCommand opening[8];
    std::string all;
    // OpeningCommands fills at most 8 entries and returns how many it wrote. Here there are five:
    // WILL for the COM port option, then WILL and DO for option 0 and for option 3.
    for (std::size_t i = 0, n = OpeningCommands(opening, 8); i < n; ++i) all += Hex(opening[i].Bytes, opening[i].Size);
    EXPECT_EQ(all, "FF FB 2C FF FB 00 FF FD 00 FF FB 03 FF FD 03 ");
}

TEST(TelnetCodecTest, EveryValueComesBackAsSentWhenAServerAnswersIt)
{
    const std::uint32_t values[] = {0, 1, 9600, 115200, 0xFF, 0xFFFF, 0xFF00FF00, 0xFFFFFFFF, 0x12FF34FF};
    for (const std::uint32_t value : values) {
        TTelnetCommand c = ComPortCommand(TComPortCommand::SetBaudRate, value);
        // Adding kServerCode to the command byte turns the client's request into the server's
        // answer for the same setting. Values with 0xFF in various bytes then show that escaping
        // and unescaping agree over all four bytes.
        c.Bytes[3] += kServerCode;
        TTelnetReader reader;
        TRecorder sink;
        std::uint8_t data[16];
        // The answer holds no data, so Read returns 0.
        EXPECT_EQ(reader.Read(c.Bytes, c.Size, data, sink), 0u);
        char want[40];
        std::snprintf(want, sizeof want, "[cp1 %lX]", static_cast<unsigned long>(value));
        EXPECT_EQ(sink.events, want);
    }
}

TEST(TelnetCodecTest, NegotiationIsAnsweredOnlyForWhatTheClientDidNotAskFor)
{
    struct Case {
        std::uint8_t verb, option;
        const char* answer;  // "" for none
    } cases[] = {
        {DO, OPT_COM_PORT, ""}, {DO, OPT_BINARY, ""},  {WILL, OPT_BINARY, ""},      {DO, OPT_SGA, ""},
        {WILL, OPT_SGA, ""},    {WILL, 1, "FF FE 01 "}, {DO, 24, "FF FC 18 "},       {WILL, OPT_COM_PORT, "FF FE 2C "},
        {WONT, 1, ""},          {DONT, OPT_COM_PORT, ""},
    };
    // No answer is sent when the server agrees with what the opening commands offered or asked, or
    // when it refuses with WONT or DONT. Any other WILL is refused with DONT, and any other DO
    // with WONT, as DO 24 gives FF FC 18. WILL for the COM port option is refused because the
    // client never asked the server to do it.
    for (const Case& c : cases) {
        TTelnetCommand answer;
        const std::string got = NegotiationAnswer(c.verb, c.option, answer) ? Hex(answer.Bytes, answer.Size) : "";
        EXPECT_EQ(got, c.answer) << int(c.verb) << " " << int(c.option);
    }
}

TEST(TelnetCodecTest, DataIsEscapedAndCountedBack)
{
    struct Case {
        TBytes data;
        const char* escaped;
    } cases[] = {
        {{}, ""},
        {{0x01, 0x02}, "01 02 "},
        {{0xFF}, "FF FF "},
        {{0xFF, 0xFF, 0x00, 0xFF}, "FF FF FF FF 00 FF FF "},
    };
    for (const Case& c : cases) {
        std::uint8_t out[16];
        const std::size_t n = EscapeData(c.data.data(), c.data.size(), out);
        EXPECT_EQ(Hex(out, n), c.escaped);
        // DataBytesIn counts an escaped buffer back to its data bytes, with each doubled 0xFF
        // counting once.
        EXPECT_EQ(DataBytesIn(out, n), c.data.size());
    }
    const std::uint8_t escaped[] = {0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x02};
    const bool inside[] = {false, false, true, false, true, false, false};
    // EndsInsidePair tells whether the first n bytes stop between the two halves of a doubled
    // 0xFF. For 01 FF FF FF FF 02, n = 2 and n = 4 stop after a first half, while n = 3 stops
    // after a whole pair.
    for (std::size_t n = 0; n <= sizeof escaped; ++n) EXPECT_EQ(EndsInsidePair(escaped, n), inside[n]) << n;
}

TEST(TelnetCodecTest, NetworkNamesAreReadOrRefusedWithTheReason)
{
    struct Case {
        const char* name;
        const char* result;  // "scheme host port" or the start of the reason
    } cases[] = {
        {"rfc2217://127.0.0.1:7000", "rfc2217 127.0.0.1 7000"},
        {"tcp://serial-server.example:1", "tcp serial-server.example 1"},
        {"tcp://[::1]:65535", "tcp ::1 65535"},
        {"rfc2217://[fe80::1:2]:23", "rfc2217 fe80::1:2 23"},
        {"telnet://host:23", "unknown scheme"},
        {"RFC2217://host:23", "unknown scheme"},
        {"tcp://host", "no port"},
        {"tcp://host:", "no port number"},
        {"tcp://host:0", "port 0 out of range"},
        {"tcp://host:65536", "port 65536 out of range"},
        {"tcp://host:99999999999999999999", "port 99999999999999999999 out of range"},
        {"tcp://host:23x", "junk after the port"},
        {"tcp://host:23/", "junk after the port"},
        {"tcp://:23", "no host"},
        {"tcp://::1:23", "an IPv6 address goes in brackets"},
        {"tcp://[::1:23", "no ']'"},
        {"tcp://[]:23", "not an IPv6 address"},
        {"tcp://[1.2.3.4]:23", "not an IPv6 address"},
        {"tcp://[::1]x:23", "junk after the host"},
        {"tcp://ho st:23", "the host has characters"},
        {"tcp://a;rm -rf:23", "the host has characters"},
        {"tcp://h\xC3\xA9:23", "the host has characters"},
    };
    // Only the start of got is compared, so an error message may go on past the expected words.
    // IsNetName holds for every case, even unknown or wrongly cased schemes. It fails below for an
    // empty part before ://, or one with a space or a slash in it.
    for (const Case& c : cases) {
        TNetName parsed;
        std::string error;
        std::string got = error;
        if (ParseNetName(c.name, parsed, error))
            got = std::string(parsed.Scheme == TNetName::TScheme::Rfc2217 ? "rfc2217 " : "tcp ") + parsed.Host + " " + std::to_string(parsed.Port);
        else got = error;
        EXPECT_EQ(got.substr(0, std::string(c.result).size()), c.result) << c.name << " gave " << got;
        EXPECT_TRUE(IsNetName(c.name)) << c.name;
    }
    for (const char* local : {"COM1", "/dev/ttyUSB0", "ttyS0", "", "://x:1", "a b://x:1", "/tmp/x://y:1"}) EXPECT_FALSE(IsNetName(local)) << local;
    TNetName parsed;
    std::string error;
    // 254 letters is one past the 253-character limit.
    EXPECT_FALSE(ParseNetName("tcp://" + std::string(254, 'a') + ":1", parsed, error));
    EXPECT_EQ(error, "the host name is longer than 253 characters");
}

TEST(TelnetCodecTest, AControlBlockAsksForEachSettingAndTheAnswersAreToldApart)
{
    DCB dcb;
    dcb.BaudRate = 19200;
    dcb.ByteSize = 7;
    dcb.Parity = EVENPARITY;
    dcb.StopBits = TWOSTOPBITS;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    // Each request prints as setting:value in the order RequestsFor writes them. For the base
    // block, 2:3 is even parity, 3:2 is two stop bits, 4:1 is no flow control, and 6 and 7 hold
    // the DTR and RTS requests. XON/XOFF asks 4:2 and a disabled DTR asks 6:9. A toggled RTS asks
    // 7:12, the same as the disabled RTS of the base block.
    struct Case {
        void (*change)(DCB&);
        const char* requests;
    } cases[] = {
        {[](DCB&) {}, "6:8 7:12 0:19200 1:7 2:3 3:2 4:1 "},
        {[](DCB& d) { d.Parity = MARKPARITY; d.StopBits = ONE5STOPBITS; }, "6:8 7:12 0:19200 1:7 2:4 3:3 4:1 "},
        {[](DCB& d) { d.fOutxCtsFlow = 1; d.fRtsControl = RTS_CONTROL_HANDSHAKE; }, "6:8 7:11 0:19200 1:7 2:3 3:2 4:3 "},
        {[](DCB& d) { d.fOutX = d.fInX = 1; d.fDtrControl = DTR_CONTROL_DISABLE; }, "6:9 7:12 0:19200 1:7 2:3 3:2 4:2 "},
        {[](DCB& d) { d.fRtsControl = RTS_CONTROL_TOGGLE; d.Parity = NOPARITY; d.StopBits = ONESTOPBIT; }, "6:8 7:12 0:19200 1:7 2:1 3:1 4:1 "},
    };
    for (const Case& c : cases) {
        DCB d = dcb;
        c.change(d);
        TComPortRequest requests[kLineRequests];
        RequestsFor(d, requests);
        std::string got;
        for (const TComPortRequest& r : requests) {
            got += std::to_string(static_cast<unsigned>(r.Setting)) + ":" + std::to_string(r.Value) + " ";
            EXPECT_EQ(SettingAnswered(r.Command, r.Value), r.Setting) << "an answer of the same value is about the same setting";
        }
        EXPECT_EQ(got, c.requests);
    }
    // Control values that answer no setting (0 and 13) and a notification command all give Count,
    // the value past the last setting.
    EXPECT_EQ(SettingAnswered(TComPortCommand::SetControl, 0), TComPortSetting::Count);
    EXPECT_EQ(SettingAnswered(TComPortCommand::SetControl, 13), TComPortSetting::Count);
    EXPECT_EQ(SettingAnswered(TComPortCommand::NotifyModemState, 1), TComPortSetting::Count);
    // A break request sends 5, yet an answer of 6 is also tied to Break, so an answer with the
    // other value is still taken as being about the break.
    EXPECT_EQ(BreakRequest(true).Value, 5u);
    EXPECT_EQ(SettingAnswered(TComPortCommand::SetControl, 6), TComPortSetting::Break);

    struct Text {
        TComPortSetting setting;
        std::uint32_t value;
        const char* text;
    } texts[] = {
        {TComPortSetting::BaudRate, 115200, "115200"}, {TComPortSetting::Parity, 3, "even"},   {TComPortSetting::Parity, 9, "9"},
        {TComPortSetting::StopSize, 3, "1.5"},         {TComPortSetting::Flow, 3, "hardware"}, {TComPortSetting::Dtr, 9, "off"},
    };
    // ValueText names the values it knows and otherwise falls back to the number, so parity 9
    // prints "9". Dtr 9 reads as "off".
    for (const Text& t : texts) {
        char text[24];
        ValueText(t.setting, t.value, text);
        EXPECT_STREQ(text, t.text);
    }
}

TEST(TelnetCodecTest, NotificationsBecomeTheEnginesEventsAndModemStatus)
{
    struct Case {
        std::uint8_t before, now;
        std::uint32_t events, status;
    } cases[] = {
        {0x00, 0x11, EV_CTS, MS_CTS_ON},
        {0x10, 0x00, EV_CTS, 0},
        {0x10, 0x10, 0, MS_CTS_ON},
        {0x00, 0x01, EV_CTS, 0},  // a change the server saw, though the line is back
        {0x00, 0x22, EV_DSR, MS_DSR_ON},
        {0x00, 0x88, EV_RLSD, MS_RLSD_ON},
        {0x40, 0x04, EV_RING, 0},
        {0x00, 0xF0, EV_CTS | EV_DSR | EV_RLSD | EV_RING, MS_CTS_ON | MS_DSR_ON | MS_RING_ON | MS_RLSD_ON},
    };
    // An event comes either from a delta bit in now or from a state bit that changed between
    // before and now. For example, 0x00 to 0x01 gives EV_CTS while the CTS state bit 0x10 stays
    // clear. ModemStatusOf looks only at the state bits of the upper half.
    for (const Case& c : cases) {
        EXPECT_EQ(ModemEventsOf(c.before, c.now), c.events) << int(c.before) << "->" << int(c.now);
        EXPECT_EQ(ModemStatusOf(c.now), c.status) << int(c.now);
    }
    struct Line {
        std::uint8_t state;
        std::uint32_t errors, events;
    } lines[] = {
        {0x10, CE_BREAK, EV_BREAK},
        {0x08, CE_FRAME, EV_ERR},
        {0x04, CE_RXPARITY, EV_ERR},
        {0x02, CE_OVERRUN, EV_ERR},
        {0x61, 0, 0},  // data ready and the transmitter's state are no errors
        {0x1E, CE_BREAK | CE_FRAME | CE_RXPARITY | CE_OVERRUN, EV_BREAK | EV_ERR},
    };
    // Break maps to CE_BREAK and EV_BREAK. Framing, parity and overrun map to their CE_ errors and
    // all share EV_ERR, so 0x1E yields all four errors but only two events.
    for (const Line& l : lines) {
        EXPECT_EQ(LineErrorsOf(l.state), l.errors) << int(l.state);
        EXPECT_EQ(LineEventsOf(l.state), l.events) << int(l.state);
    }
}
