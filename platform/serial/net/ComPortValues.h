#pragma once
// What the COM-PORT-OPTION's values mean to the engine: the settings a control block asks a
// server for, which setting a server's answer is about, and the engine's events and modem
// status for a server's notifications. Pure.
#include <cstdint>

#include "platform/rtl/Export.h"
#include "platform/serial/Dcb.h"
#include "platform/serial/net/TelnetCodec.h"

namespace Serial::Net {

// The settings a client asks for and a server answers one by one. SET-CONTROL carries the
// last four, told apart by the value's range.
enum class TComPortSetting : std::uint8_t { BaudRate, DataSize, Parity, StopSize, Flow, Break, Dtr, Rts, Count };
constexpr unsigned kComPortSettings = static_cast<unsigned>(TComPortSetting::Count);

struct TComPortRequest {
    TComPortSetting Setting;
    TComPortCommand Command;
    std::uint32_t Value;
};

// The requests for every setting of a control block, the output lines first.
constexpr unsigned kLineRequests = 7;
ORVANE_EXPORT void RequestsFor(const DCB& dcb, TComPortRequest (&requests)[kLineRequests]);
// The request for a break on or off.
ORVANE_EXPORT TComPortRequest BreakRequest(bool on);
// The request for DTR or RTS (line true for DTR) on or off.
ORVANE_EXPORT TComPortRequest ModemLineRequest(bool dtr, bool on);

// The setting a server's answer is about; Count for a command that answers none (a
// notification, a purge, a mask, a query of the flow setting).
ORVANE_EXPORT TComPortSetting SettingAnswered(TComPortCommand command, std::uint32_t value);

// The setting's name and a value's meaning, for messages: "baud rate", "9600"; "parity", "even".
ORVANE_EXPORT const char* SettingName(TComPortSetting setting);
ORVANE_EXPORT void ValueText(TComPortSetting setting, std::uint32_t value, char (&text)[24]);

// The modem status bits (MS_*) of a notified modem state.
ORVANE_EXPORT std::uint32_t ModemStatusOf(std::uint8_t modemState);
// The modem-line events (EV_CTS, EV_DSR, EV_RLSD, EV_RING) of a notified modem state after the
// one before: the server's change bits and the lines that differ.
ORVANE_EXPORT std::uint32_t ModemEventsOf(std::uint8_t before, std::uint8_t now);
// The line errors (CE_*) of a notified line state.
ORVANE_EXPORT std::uint32_t LineErrorsOf(std::uint8_t lineState);
// The events of a notified line state: EV_BREAK for a break, EV_ERR for any error.
ORVANE_EXPORT std::uint32_t LineEventsOf(std::uint8_t lineState);

// The masks a client sets: every modem line with its change bits; break and the three errors.
constexpr std::uint8_t kModemStateMask = 0xFF;
constexpr std::uint8_t kLineStateMask = 0x1E;

}  // namespace Serial::Net
