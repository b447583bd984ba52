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

// Communication event bits (the event mask and the events a wait reports).
constexpr std::uint32_t EV_RXCHAR = 0x0001, EV_RXFLAG = 0x0002, EV_TXEMPTY = 0x0004, EV_CTS = 0x0008, EV_DSR = 0x0010,
                        EV_RLSD = 0x0020, EV_BREAK = 0x0040, EV_ERR = 0x0080, EV_RING = 0x0100, EV_PERR = 0x0200,
                        EV_RX80FULL = 0x0400;
// The modem-line events.
constexpr std::uint32_t EV_MODEM = EV_CTS | EV_DSR | EV_RLSD | EV_RING;

// Modem status bits.
constexpr std::uint32_t MS_CTS_ON = 0x10, MS_DSR_ON = 0x20, MS_RING_ON = 0x40, MS_RLSD_ON = 0x80;

// Line errors reported by ClearCommError.
constexpr std::uint32_t CE_RXOVER = 0x0001, CE_OVERRUN = 0x0002, CE_RXPARITY = 0x0004, CE_FRAME = 0x0008,
                        CE_BREAK = 0x0010;

// PurgeComm flags.
constexpr std::uint32_t PURGE_TXABORT = 0x0001, PURGE_RXABORT = 0x0002, PURGE_TXCLEAR = 0x0004,
                        PURGE_RXCLEAR = 0x0008;

// EscapeCommFunction codes.
constexpr std::uint32_t SETXOFF = 1, SETXON = 2, SETRTS = 3, CLRRTS = 4, SETDTR = 5, CLRDTR = 6, SETBREAK = 8,
                        CLRBREAK = 9;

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
    // Reads up to n bytes, waiting until at least one is there. One thread at a time.
    virtual TWaitResult ReadFile(void* dst, std::uint32_t n, std::uint32_t& done, Rtl::TEvent& stop) = 0;
    // Writes all n bytes, waiting for room as needed; done counts the bytes taken (all of them
    // on Done). One thread at a time.
    virtual TWaitResult WriteFile(const void* src, std::uint32_t n, std::uint32_t& done, Rtl::TEvent& stop) = 0;
    virtual bool PurgeComm(std::uint32_t flags) = 0;
    virtual bool EscapeCommFunction(std::uint32_t func) = 0;
    virtual bool GetCommModemStatus(std::uint32_t& status) = 0;
    // Waits until every byte written has left the transmitter (the driver's buffer and the
    // hardware's); Failed when the device has gone.
    virtual TWaitResult WaitTransmitted(Rtl::TEvent& stop) = 0;
    // Hands RTS to the driver's RS-485 mode; false when the driver has none (RTS is then left as
    // the control block set it). A device without drivers has none.
    virtual bool SetRs485(const TRs485Settings&) { return false; }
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
