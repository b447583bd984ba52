/*
 * Translates between a DCB control block and the numeric values of the COM-PORT-OPTION commands,
 * in both directions. RequestsFor turns a block into seven requests in a fixed order, with DTR and
 * RTS first. BreakRequest and ModemLineRequest build single SET-CONTROL requests. SettingAnswered
 * maps a server's reply back to the setting it confirms, and SettingName and ValueText turn a
 * setting and value into message text. The remaining functions turn the server's modem-state and
 * line-state notification bytes into MS_*, EV_* and CE_* bits, using only their arguments and the
 * constant tables here.
 */
#include "platform/serial/net/ComPortValues.h"

#include <cstdio>

#include "platform/serial/SerialDevice.h"

namespace Serial::Net {

namespace {

// SET-PARITY and SET-STOPSIZE codes, by the control block's code.
constexpr std::uint32_t kParityCode[] = {1, 2, 3, 4, 5};  // none, odd, even, mark, space
// Indexed by DCB StopBits (0, 1 and 2 for 1, 1.5 and 2 bits), so the SET-STOPSIZE codes do not run
// in the same order: StopBits 1 gives code 3.
constexpr std::uint32_t kStopCode[] = {1, 3, 2};            // 1, 1.5, 2
constexpr const char* kParityName[] = {"none", "odd", "even", "mark", "space"};
// This is the reverse of kStopCode, indexed by code minus one, so code 3 names "1.5".
constexpr const char* kStopName[] = {"1", "2", "1.5"};  // by SET-STOPSIZE code - 1

// SET-CONTROL values.
constexpr std::uint32_t kFlowNone = 1, kFlowXonXoff = 2, kFlowHardware = 3, kBreakOn = 5, kBreakOff = 6, kDtrOn = 8,
                        kDtrOff = 9, kRtsOn = 11, kRtsOff = 12;

// Modem-state bits.
constexpr std::uint8_t kCtsDelta = 0x01, kDsrDelta = 0x02, kRingTrailingEdge = 0x04, kDcdDelta = 0x08, kCts = 0x10,
                       kDsr = 0x20, kRing = 0x40, kDcd = 0x80;
// Line-state bits.
constexpr std::uint8_t kOverrun = 0x02, kParityError = 0x04, kFramingError = 0x08, kBreakDetect = 0x10;

}  // namespace

void RequestsFor(const DCB& dcb, TComPortRequest (&requests)[kLineRequests])
{
    // Hardware flow wins over XON/XOFF: with CTS output flow and fOutX both set, the request is
    // kFlowHardware. Either direction of XON/XOFF alone asks for kFlowXonXoff.
    const bool hardwareFlow = dcb.fOutxCtsFlow || dcb.fRtsControl == RTS_CONTROL_HANDSHAKE;
    const std::uint32_t flow = hardwareFlow ? kFlowHardware : dcb.fOutX || dcb.fInX ? kFlowXonXoff : kFlowNone;
    // Under RTS toggle the line rests low.
    const bool rts = dcb.fRtsControl == RTS_CONTROL_ENABLE;
    // DTR is asked on for every DTR mode except disable. RTS is asked on under RTS_CONTROL_ENABLE
    // and also whenever hardware flow was chosen above.
    requests[0] = ModemLineRequest(true, dcb.fDtrControl != DTR_CONTROL_DISABLE);
    requests[1] = ModemLineRequest(false, rts || hardwareFlow);
    requests[2] = {TComPortSetting::BaudRate, TComPortCommand::SetBaudRate, dcb.BaudRate};
    requests[3] = {TComPortSetting::DataSize, TComPortCommand::SetDataSize, dcb.ByteSize};
    // Out-of-range Parity or StopBits values are sent as 0 instead of being looked up in the
    // tables. For example, Parity 2 sends 3 and StopBits 1 sends 3.
    requests[4] = {TComPortSetting::Parity, TComPortCommand::SetParity, dcb.Parity < 5 ? kParityCode[dcb.Parity] : 0};
    requests[5] = {TComPortSetting::StopSize, TComPortCommand::SetStopSize, dcb.StopBits < 3 ? kStopCode[dcb.StopBits] : 0};
    requests[6] = {TComPortSetting::Flow, TComPortCommand::SetControl, flow};
}

TComPortRequest BreakRequest(bool on)
{
    return {TComPortSetting::Break, TComPortCommand::SetControl, on ? kBreakOn : kBreakOff};
}

TComPortRequest ModemLineRequest(bool dtr, bool on)
{
    if (dtr) return {TComPortSetting::Dtr, TComPortCommand::SetControl, on ? kDtrOn : kDtrOff};
    return {TComPortSetting::Rts, TComPortCommand::SetControl, on ? kRtsOn : kRtsOff};
}

TComPortSetting SettingAnswered(TComPortCommand command, std::uint32_t value)
{
    switch (command) {
    case TComPortCommand::SetBaudRate: return TComPortSetting::BaudRate;
    case TComPortCommand::SetDataSize: return TComPortSetting::DataSize;
    case TComPortCommand::SetParity: return TComPortSetting::Parity;
    case TComPortCommand::SetStopSize: return TComPortSetting::StopSize;
    case TComPortCommand::SetControl:
        // SET-CONTROL answers are told apart only by range: 1 to 3 is flow, 4 to 6 is break, 7 to
        // 9 is DTR and 10 to 12 is RTS. Any other value, such as 13, gives Count, which marks the
        // answer as about no setting.
        if (value >= kFlowNone && value <= kFlowHardware) return TComPortSetting::Flow;
        if (value >= 4 && value <= 6) return TComPortSetting::Break;
        if (value >= 7 && value <= 9) return TComPortSetting::Dtr;
        if (value >= 10 && value <= 12) return TComPortSetting::Rts;
        return TComPortSetting::Count;
    default: return TComPortSetting::Count;
    }
}

const char* SettingName(TComPortSetting setting)
{
    constexpr const char* kNames[] = {"baud rate", "data bits", "parity", "stop bits", "flow control", "break", "DTR", "RTS"};
    // Count, or anything past it, yields the generic word "setting" and does not index kNames.
    return setting < TComPortSetting::Count ? kNames[static_cast<unsigned>(setting)] : "setting";
}

void ValueText(TComPortSetting setting, std::uint32_t value, char (&text)[24])
{
    const char* name = nullptr;
    switch (setting) {
    case TComPortSetting::Parity:
        // Codes with a name are written as that name. Any other value, and every baud rate or data
        // size, falls through to decimal, so parity 0 gives "0" and baud rate 9600 gives "9600".
        if (value >= 1 && value <= 5) name = kParityName[value - 1];
        break;
    case TComPortSetting::StopSize:
        if (value >= 1 && value <= 3) name = kStopName[value - 1];
        break;
    case TComPortSetting::Flow:
        if (value >= kFlowNone && value <= kFlowHardware) name = value == kFlowNone ? "none" : value == kFlowXonXoff ? "XON/XOFF" : "hardware";
        break;
    case TComPortSetting::Break: name = value == kBreakOn ? "on" : value == kBreakOff ? "off" : nullptr; break;
    case TComPortSetting::Dtr: name = value == kDtrOn ? "on" : value == kDtrOff ? "off" : nullptr; break;
    case TComPortSetting::Rts: name = value == kRtsOn ? "on" : value == kRtsOff ? "off" : nullptr; break;
    default: break;
    }
    // sizeof text is 24 because text is a reference to the array, so snprintf truncates within it.
    if (name != nullptr) std::snprintf(text, sizeof text, "%s", name);
    else std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(value));
}

std::uint32_t ModemStatusOf(std::uint8_t state)
{
    // Only the four steady line bits count here; the change bits in the low nibble play no part in
    // the status.
    return ((state & kCts) ? MS_CTS_ON : 0) | ((state & kDsr) ? MS_DSR_ON : 0) | ((state & kRing) ? MS_RING_ON : 0) |
           ((state & kDcd) ? MS_RLSD_ON : 0);
}

std::uint32_t ModemEventsOf(std::uint8_t before, std::uint8_t now)
{
    // An event is raised either when the server set the line's change bit or when the line differs
    // from the previous notified state. For example, before 0x10 and now 0x00 give changed 0x10,
    // and so EV_CTS even without kCtsDelta.
    const std::uint8_t changed = before ^ now;
    std::uint32_t events = 0;
    if ((now & kCtsDelta) || (changed & kCts)) events |= EV_CTS;
    if ((now & kDsrDelta) || (changed & kDsr)) events |= EV_DSR;
    if ((now & kDcdDelta) || (changed & kDcd)) events |= EV_RLSD;
    // Ring uses the server's trailing-edge bit where the other lines use a change bit.
    if ((now & kRingTrailingEdge) || (changed & kRing)) events |= EV_RING;
    return events;
}

std::uint32_t LineErrorsOf(std::uint8_t state)
{
    return ((state & kOverrun) ? CE_OVERRUN : 0) | ((state & kParityError) ? CE_RXPARITY : 0) |
           ((state & kFramingError) ? CE_FRAME : 0) | ((state & kBreakDetect) ? CE_BREAK : 0);
}

std::uint32_t LineEventsOf(std::uint8_t state)
{
    // A break alone gives only EV_BREAK, while overrun, parity or framing each give EV_ERR. So
    // 0x10 yields EV_BREAK, and 0x18 yields EV_BREAK and EV_ERR.
    return ((state & kBreakDetect) ? EV_BREAK : 0) | ((state & (kOverrun | kParityError | kFramingError)) ? EV_ERR : 0);
}

}  // namespace Serial::Net
