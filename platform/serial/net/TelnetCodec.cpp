/*
 * Decodes the byte stream that comes from a serial port server and builds the bytes a client
 * sends. TTelnetReader::Read is a byte-by-byte state machine whose state lasts across calls. It
 * copies runs of data out in bulk and passes each negotiation, and each complete COM-PORT-OPTION
 * subnegotiation checked by EndSubnegotiation, to the sink. The reader and ComPortCommand share
 * kValueWidth, so a command is built with the same value width its answer is checked against.
 */
#include "platform/serial/net/TelnetCodec.h"

#include <cstring>

namespace Serial::Net {

namespace {

// The value width of each command a server answers or notifies with; -1 for a length that
// varies (the signature text), which is dropped.
constexpr int kValueWidth[kComPortCommands] = {-1, 4, 1, 1, 1, 1, 1, 1, 0, 0, 1, 1, 1};

// Tells which server negotiations answer the client's own opening requests from OpeningCommands,
// so NegotiationAnswer does not refuse them.
bool ClientAsks(std::uint8_t verb, std::uint8_t option)
{
    if (verb == WILL) return option == OPT_BINARY || option == OPT_SGA;                            // we said DO
    if (verb == DO) return option == OPT_BINARY || option == OPT_SGA || option == OPT_COM_PORT;  // we said WILL
    return false;
}

}  // namespace

std::size_t TTelnetReader::Read(const std::uint8_t* in, std::size_t n, std::uint8_t* data, TTelnetSink& sink)
{
    std::size_t out = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t byte = in[i];
        switch (state_) {
        case TState::Data: {
            // The run up to the next IAC is data as it stands.
            const void* iac = std::memchr(in + i, IAC, n - i);
            const std::size_t run = iac ? static_cast<const std::uint8_t*>(iac) - (in + i) : n - i;
            std::memcpy(data + out, in + i, run);
            out += run;
            // run stops before the IAC, so i lands on it and the loop's ++i steps past it, and the
            // next byte is read in Command state; with no IAC, i reaches n and the loop ends.
            i += run;
            if (i < n) state_ = TState::Command;
            break;
        }
        case TState::Command:
            // IAC IAC is an escaped 0xFF data byte.
            if (byte == IAC) {
                data[out++] = IAC;
                state_ = TState::Data;
            } else if (byte >= WILL && byte <= DONT) {
                // WILL to DONT are 251 to 254; the next byte is the option.
                verb_ = byte;
                state_ = TState::Option;
            } else if (byte == SB) {
                // A new subnegotiation starts empty and clears any overflow left by one that was
                // dropped.
                subLength_ = 0;
                subOverflow_ = false;
                state_ = TState::Sub;
            } else {
                state_ = TState::Data;  // a command of its own (NOP, GA, ...): nothing to do
            }
            break;
        case TState::Option:
            // Every negotiation is passed on, whatever its option; the sink decides the answer,
            // for example through NegotiationAnswer.
            sink.Received(TTelnetEvent{TTelnetEvent::TKind::Negotiation, verb_, byte});
            state_ = TState::Data;
            break;
        case TState::Sub:
            // A byte beyond kMaxSubnegotiation only sets the overflow flag, so the buffer stays
            // bounded and the whole subnegotiation is dropped at SE rather than delivered cut
            // short.
            if (byte == IAC) state_ = TState::SubIac;
            else if (subLength_ < kMaxSubnegotiation) sub_[subLength_++] = byte;
            else subOverflow_ = true;
            break;
        case TState::SubIac:
            if (byte == SE) {
                EndSubnegotiation(sink);
                state_ = TState::Data;
            } else if (byte == IAC) {
                // IAC IAC inside a subnegotiation is one 0xFF value byte.
                if (subLength_ < kMaxSubnegotiation) sub_[subLength_++] = IAC;
                else subOverflow_ = true;
                state_ = TState::Sub;
            } else {
                // Any other command ends the subnegotiation unfinished: it is dropped, and
                // the byte is read as the command it is.
                state_ = TState::Command;
                // Stepping back makes the loop's ++i read the same byte again; at i = 0 the
                // unsigned wrap and the increment cancel out.
                --i;
            }
            break;
        }
    }
    return out;
}

void TTelnetReader::EndSubnegotiation(TTelnetSink& sink)
{
    // sub_ holds the option, the server's code and the value, with IAC SB and IAC SE already
    // removed.
    if (subOverflow_ || subLength_ < 2 || sub_[0] != OPT_COM_PORT || sub_[1] < kServerCode) return;
    const unsigned code = sub_[1] - kServerCode;
    if (code >= kComPortCommands || kValueWidth[code] < 0) return;
    const auto width = static_cast<std::size_t>(kValueWidth[code]);
    // For example, IAC SB 44 101 0 0 0x25 0x80 IAC SE gives code 1, width 4 and length 6, so Value
    // is 0x2580, which is 9600; any other length is dropped.
    if (subLength_ != 2 + width) return;
    TTelnetEvent event{TTelnetEvent::TKind::ComPort};
    event.Command = static_cast<TComPortCommand>(code);
    for (std::size_t k = 0; k < width; ++k) event.Value = (event.Value << 8) | sub_[2 + k];
    sink.Received(event);
}

TTelnetCommand NegotiationCommand(std::uint8_t verb, std::uint8_t option)
{
    return TTelnetCommand{{IAC, verb, option}, 3};
}

TTelnetCommand ComPortCommand(TComPortCommand command, std::uint32_t value)
{
    TTelnetCommand c{{IAC, SB, OPT_COM_PORT, static_cast<std::uint8_t>(command)}, 4};
    // Signature's -1 sends no value bytes. The value goes out most significant byte first with
    // each 0xFF doubled, so 0xFFFFFFFF takes eight bytes and the whole command fourteen, which
    // fits in Bytes.
    const int width = kValueWidth[static_cast<unsigned>(command)] < 0 ? 0 : kValueWidth[static_cast<unsigned>(command)];
    for (int k = width - 1; k >= 0; --k) {
        const auto byte = static_cast<std::uint8_t>(value >> (8 * k));
        c.Bytes[c.Size++] = byte;
        if (byte == IAC) c.Bytes[c.Size++] = IAC;
    }
    c.Bytes[c.Size++] = IAC;
    c.Bytes[c.Size++] = SE;
    return c;
}

std::size_t OpeningCommands(TTelnetCommand* commands, std::size_t room)
{
    const TTelnetCommand opening[] = {
        NegotiationCommand(WILL, OPT_COM_PORT), NegotiationCommand(WILL, OPT_BINARY), NegotiationCommand(DO, OPT_BINARY),
        NegotiationCommand(WILL, OPT_SGA),      NegotiationCommand(DO, OPT_SGA),
    };
    // Copies at most room commands, in order; with less room the later ones are left out, and the
    // count returned tells the caller how many it got.
    std::size_t n = 0;
    for (const TTelnetCommand& c : opening) {
        if (n < room) commands[n++] = c;
    }
    return n;
}

bool NegotiationAnswer(std::uint8_t verb, std::uint8_t option, TTelnetCommand& answer)
{
    // WONT and DONT never get an answer, and neither do the options the opening itself asked for.
    if ((verb != WILL && verb != DO) || ClientAsks(verb, option)) return false;
    // A server's WILL is refused with DONT, and its DO with WONT.
    answer = NegotiationCommand(verb == WILL ? DONT : WONT, option);
    return true;
}

std::size_t EscapeData(const std::uint8_t* in, std::size_t n, std::uint8_t* out)
{
    std::size_t o = 0;
    for (std::size_t i = 0; i < n;) {
        const void* iac = std::memchr(in + i, IAC, n - i);
        // run includes the IAC, which is then written a second time: {1, 0xFF, 2} becomes {1,
        // 0xFF, 0xFF, 2}, and 4 is returned.
        const std::size_t run = iac ? static_cast<const std::uint8_t*>(iac) - (in + i) + 1 : n - i;
        std::memcpy(out + o, in + i, run);
        o += run;
        i += run;
        if (iac) out[o++] = IAC;
    }
    return o;
}

bool EndsInsidePair(const std::uint8_t* escaped, std::size_t n)
{
    // Every 0xFF of escaped data belongs to a pair: an odd run of them at the end splits one.
    std::size_t run = 0;
    while (run < n && escaped[n - 1 - run] == IAC) ++run;
    // For example, three 0xFF at the end are one whole pair and half of another, so the result is
    // true.
    return run % 2 == 1;
}

std::size_t DataBytesIn(const std::uint8_t* escaped, std::size_t n)
{
    std::size_t pairs = 0;
    // pairs counts single 0xFF bytes, not pairs.
    for (std::size_t i = 0; i < n; ++i) pairs += escaped[i] == IAC;
    // Every two 0xFF bytes stand for one data byte, so {1, 0xFF, 0xFF, 2} is 4 bytes and 3 data
    // bytes; the count is only whole when n does not end inside a pair.
    return n - pairs / 2;
}

}  // namespace Serial::Net
