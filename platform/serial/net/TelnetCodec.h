#pragma once
// The telnet protocol as a serial port server speaks it, with its COM-PORT-OPTION: a reader
// that parts the bytes from the network into data and commands, and the bytes of what a client
// sends. Pure: no I/O, no clock, no allocation; the reader's state is bounded whatever it reads.
#include <cstddef>
#include <cstdint>

#include "platform/rtl/Export.h"

namespace Serial::Net {

// Telnet command bytes and the options a serial port client uses.
constexpr std::uint8_t IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
constexpr std::uint8_t OPT_BINARY = 0, OPT_SGA = 3, OPT_COM_PORT = 44;

// COM-PORT-OPTION commands by the client's code; a server answers or notifies with the code
// plus kServerCode.
enum class TComPortCommand : std::uint8_t {
    Signature = 0,
    SetBaudRate = 1,
    SetDataSize = 2,
    SetParity = 3,
    SetStopSize = 4,
    SetControl = 5,
    NotifyLineState = 6,
    NotifyModemState = 7,
    FlowControlSuspend = 8,
    FlowControlResume = 9,
    SetLineStateMask = 10,
    SetModemStateMask = 11,
    PurgeData = 12,
};
constexpr std::uint8_t kServerCode = 100;
constexpr std::uint8_t kComPortCommands = 13;

// One command the reader found between the data bytes.
struct TTelnetEvent {
    enum class TKind : std::uint8_t { Negotiation, ComPort };
    TKind Kind = TKind::Negotiation;
    std::uint8_t Verb = 0;    // Negotiation: WILL, WONT, DO or DONT
    std::uint8_t Option = 0;  // Negotiation: the option
    TComPortCommand Command = TComPortCommand::Signature;  // ComPort: by the client's code
    std::uint32_t Value = 0;  // ComPort: the value (four bytes, most significant first, for the
                              // baud rate; one byte for the others; 0 for none)
};

// Receives the commands the reader finds, in the order they came.
class ORVANE_EXPORT TTelnetSink {
public:
    virtual void Received(const TTelnetEvent& event) = 0;

protected:
    ~TTelnetSink() = default;
};

// Parts the byte stream from a server; one per connection, fed in arrival order.
class ORVANE_EXPORT TTelnetReader {
public:
    // The longest subnegotiation kept; a longer one is dropped whole.
    static constexpr std::size_t kMaxSubnegotiation = 32;

    // Reads n bytes: data bytes (with IAC IAC made one 0xFF) go to data, which has room for n;
    // every negotiation and every well-formed COM-PORT-OPTION answer or notification goes to
    // sink. Other commands and subnegotiations, and malformed ones, are dropped. A command may
    // be split across calls. Returns the count of data bytes.
    std::size_t Read(const std::uint8_t* in, std::size_t n, std::uint8_t* data, TTelnetSink& sink);

private:
    enum class TState : std::uint8_t { Data, Command, Option, Sub, SubIac };
    void EndSubnegotiation(TTelnetSink& sink);

    TState state_ = TState::Data;
    std::uint8_t verb_ = 0;
    std::uint8_t sub_[kMaxSubnegotiation];
    std::size_t subLength_ = 0;
    bool subOverflow_ = false;
};

// The bytes of one command a client sends.
struct TTelnetCommand {
    std::uint8_t Bytes[16];
    std::size_t Size = 0;
};

// IAC verb option.
ORVANE_EXPORT TTelnetCommand NegotiationCommand(std::uint8_t verb, std::uint8_t option);
// IAC SB COM-PORT-OPTION command value IAC SE, the value four bytes wide for the baud rate, none
// for the flow-control suspend and resume, one byte for the others; a value byte 0xFF doubled.
ORVANE_EXPORT TTelnetCommand ComPortCommand(TComPortCommand command, std::uint32_t value);
// The negotiations a client opens with: COM-PORT-OPTION from its side, binary transmission and
// suppress-go-ahead both ways.
ORVANE_EXPORT std::size_t OpeningCommands(TTelnetCommand* commands, std::size_t room);
// The client's answer to a server's negotiation: none to what it asked for itself or to WONT
// and DONT, DONT to any other option a server will use, WONT to any other it asks for.
// False when no answer is due.
ORVANE_EXPORT bool NegotiationAnswer(std::uint8_t verb, std::uint8_t option, TTelnetCommand& answer);

// Writes n data bytes to out (room for 2n) with each 0xFF doubled; returns the count written.
ORVANE_EXPORT std::size_t EscapeData(const std::uint8_t* in, std::size_t n, std::uint8_t* out);
// The count of data bytes in the first n bytes of escaped data that ends on no split pair.
ORVANE_EXPORT std::size_t DataBytesIn(const std::uint8_t* escaped, std::size_t n);
// True when the first n bytes of escaped data end inside a doubled 0xFF.
ORVANE_EXPORT bool EndsInsidePair(const std::uint8_t* escaped, std::size_t n);

}  // namespace Serial::Net
