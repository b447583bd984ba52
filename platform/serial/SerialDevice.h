#pragma once
// One open serial device, offering the operations of the system the engine was written for,
// with the results it expects: an event mask and a wait for communication events, the control
// block, the driver's error state and input count, reads and writes that a stop event can end,
// purging, the escape functions and the modem status.
//
// The engine's device handle (a void*) points to a TSerialDevice; nullptr is the invalid handle.
// Every wait blocks in the kernel; a stop event passed to a wait ends it at once.
#include <cstdint>
#include <string>

#include "platform/rtl/Event.h"
#include "platform/rtl/Export.h"
#include "platform/serial/Dcb.h"
#include "platform/rtl/SystemNamesBegin.h"

namespace Serial {

// The constants come under two names. The lower-case ones (evRxChar, purgeRxClear, ...) are
// ours alone and serve everywhere. The system's spellings (EV_RXCHAR, PURGE_RXCLEAR, ...) are
// the same values; <windows.h> defines them as macros, so after it they serve unqualified (the
// system's macro, of the same value) but not qualified: Serial::PURGE_RXCLEAR does not compile
// there, Serial::purgeRxClear does.

// Communication event bits (the event mask and the events a wait reports).
constexpr std::uint32_t evRxChar = 0x0001, evRxFlag = 0x0002, evTxEmpty = 0x0004, evCts = 0x0008, evDsr = 0x0010,
                        evRlsd = 0x0020, evBreak = 0x0040, evErr = 0x0080, evRing = 0x0100, evPErr = 0x0200,
                        evRx80Full = 0x0400;
constexpr std::uint32_t EV_RXCHAR = evRxChar, EV_RXFLAG = evRxFlag, EV_TXEMPTY = evTxEmpty, EV_CTS = evCts,
                        EV_DSR = evDsr, EV_RLSD = evRlsd, EV_BREAK = evBreak, EV_ERR = evErr, EV_RING = evRing,
                        EV_PERR = evPErr, EV_RX80FULL = evRx80Full;
// The modem-line events.
constexpr std::uint32_t EV_MODEM = evCts | evDsr | evRlsd | evRing;

// Modem status bits.
constexpr std::uint32_t msCtsOn = 0x10, msDsrOn = 0x20, msRingOn = 0x40, msRlsdOn = 0x80;
constexpr std::uint32_t MS_CTS_ON = msCtsOn, MS_DSR_ON = msDsrOn, MS_RING_ON = msRingOn, MS_RLSD_ON = msRlsdOn;

// Line errors reported by ClearCommError.
constexpr std::uint32_t ceRxOver = 0x0001, ceOverrun = 0x0002, ceRxParity = 0x0004, ceFrame = 0x0008, ceBreak = 0x0010;
constexpr std::uint32_t CE_RXOVER = ceRxOver, CE_OVERRUN = ceOverrun, CE_RXPARITY = ceRxParity, CE_FRAME = ceFrame,
                        CE_BREAK = ceBreak;

// PurgeComm flags.
constexpr std::uint32_t purgeTxAbort = 0x0001, purgeRxAbort = 0x0002, purgeTxClear = 0x0004, purgeRxClear = 0x0008;
constexpr std::uint32_t PURGE_TXABORT = purgeTxAbort, PURGE_RXABORT = purgeRxAbort, PURGE_TXCLEAR = purgeTxClear,
                        PURGE_RXCLEAR = purgeRxClear;

// EscapeCommFunction codes.
constexpr std::uint32_t escSetXoff = 1, escSetXon = 2, escSetRts = 3, escClrRts = 4, escSetDtr = 5, escClrDtr = 6,
                        escSetBreak = 8, escClrBreak = 9;
constexpr std::uint32_t SETXOFF = escSetXoff, SETXON = escSetXon, SETRTS = escSetRts, CLRRTS = escClrRts,
                        SETDTR = escSetDtr, CLRDTR = escClrDtr, SETBREAK = escSetBreak, CLRBREAK = escClrBreak;

// The driver's input count, filled by ClearCommError.
struct COMSTAT {
    std::uint32_t cbInQue = 0;  // bytes received and ready to be read at once
};

// The driver's own direction control for a half-duplex (RS-485) line: it raises RTS before it
// sends, waits DelayBeforeMs, sends, waits DelayAfterMs once the last bit has gone, and lowers
// RTS; what arrives while it sends is not received.
struct TRs485Settings {
    std::uint32_t DelayBeforeMs = 0;
    std::uint32_t DelayAfterMs = 0;
};

enum class TWaitResult {
    Done,     // completed; for WaitCommEvent the events may be 0 when the mask was changed
    Stopped,  // the stop event ended the wait; the operation is abandoned
    Failed,   // the device refused or has gone away
};

class ORVANE_EXPORT TSerialDevice {
public:
    TSerialDevice() = default;
    TSerialDevice(const TSerialDevice&) = delete;
    TSerialDevice& operator=(const TSerialDevice&) = delete;
    // Closes the device. No thread may be inside one of its operations.
    virtual ~TSerialDevice() = default;

    // Changing the mask ends a pending WaitCommEvent, which then reports no events.
    virtual bool SetCommMask(std::uint32_t mask) = 0;
    virtual bool SetupComm(std::uint32_t inSize, std::uint32_t outSize) = 0;
    virtual bool GetCommState(DCB& dcb) = 0;
    // Applies the whole control block; false when the device refuses any of its values.
    virtual bool SetCommState(const DCB& dcb) = 0;
    // Waits until one of the masked events occurs, the mask is changed, or stop is signalled.
    // A wait that stop ends keeps the events it had found for the next wait.
    // One thread at a time.
    virtual TWaitResult WaitCommEvent(std::uint32_t& events, Rtl::TEvent& stop) = 0;
    // Reports and clears the line errors (CE_*) since the last call, and the queue counts.
    virtual bool ClearCommError(std::uint32_t& errors, COMSTAT* stat) = 0;
    // Reads up to n bytes, waiting until at least one is there. A purge with PURGE_RXABORT ends
    // a waiting read as Failed, nothing read. One thread at a time.
    virtual TWaitResult ReadFile(void* dst, std::uint32_t n, std::uint32_t& done, Rtl::TEvent& stop) = 0;
    // Writes all n bytes, waiting for room as needed; done counts the bytes taken (all of them
    // on Done). One thread at a time.
    virtual TWaitResult WriteFile(const void* src, std::uint32_t n, std::uint32_t& done, Rtl::TEvent& stop) = 0;
    virtual bool PurgeComm(std::uint32_t flags) = 0;
    virtual bool EscapeCommFunction(std::uint32_t func) = 0;
    virtual bool GetCommModemStatus(std::uint32_t& status) = 0;
    // Waits until every byte written has left the driver's buffer and, where the device tells
    // (see TellsTransmitterEmpty), the transmitter's last stop bit has gone; Failed when the
    // device has gone.
    virtual TWaitResult WaitTransmitted(Rtl::TEvent& stop) = 0;
    // Whether WaitTransmitted ends only once the transmitter is empty, to the last stop bit (a
    // UART whose line status the driver reads). False where the device sees only its driver's
    // buffer run empty while the hardware beyond (a USB adapter, a pseudo-terminal's far end,
    // a driver that reports nothing more) may still be sending: the engine then counts the
    // bytes' time on the wire itself before it treats the line as free. Fixed while the device
    // is open; any thread.
    virtual bool TellsTransmitterEmpty() const { return false; }
    // Hands RTS to the driver's RS-485 mode with the delays asked for; true when the driver has
    // taken it, with taken holding the delays the driver actually makes (it drops or shortens
    // those it cannot). False when the driver has no such mode or does not switch RTS up while
    // sending (RTS is then left as the control block set it, and the mode as it was). The mode
    // the driver had when the device was opened is put back when it is closed. A device
    // without drivers has none.
    virtual bool SetRs485(const TRs485Settings& /*asked*/, TRs485Settings& /*taken*/) { return false; }
    // Asks the driver to pass received bytes on at once instead of collecting them; false when
    // it refuses or has no such setting.
    virtual bool SetLowLatency() { return false; }
    // True once the device has gone away (hung up, or the system says it is no longer there);
    // every wait and transfer then fails. A device that has gone does not come back.
    virtual bool Gone() const { return false; }
};

// Opens the device at path for this process alone. A path claimed by an in-process device
// (see ClaimPath) opens that device; a network name (rfc2217://HOST:PORT, tcp://HOST:PORT, or
// anything else of the form SCHEME://) a port on another machine (net/NetDevice.h); any other
// path a terminal device. nullptr when the device does not exist, is not a serial device, or is
// already open (here or elsewhere).
ORVANE_EXPORT TSerialDevice* OpenDevice(const std::string& path);

// Why the calling thread's last OpenDevice or SetCommState failed, where the device can tell
// (a network port can: a malformed name, a host not reached, a setting the server refused);
// empty otherwise. Taking it empties it.
ORVANE_EXPORT std::string TakeFailureText();
// Set by a device that fails, for TakeFailureText.
ORVANE_EXPORT void SetFailureText(std::string text);

// Makes OpenDevice(path) call open(context) instead of opening a file, until ReleasePath(path).
// This is how an in-process device (the scripted device of the tests) is reached by name.
using TDeviceOpener = TSerialDevice* (*)(void* context);
ORVANE_EXPORT void ClaimPath(const std::string& path, TDeviceOpener open, void* context);
ORVANE_EXPORT void ReleasePath(const std::string& path);

}  // namespace Serial

#include "platform/rtl/SystemNamesEnd.h"
