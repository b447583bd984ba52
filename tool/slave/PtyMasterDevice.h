#pragma once
// The near end of a TPtyLink as a serial device of the engine, attached to a TComm32 as its
// handle. A pair is no line: it has no speed, no modem lines and no line errors, so the
// control block is read from the pair and never applied (the program at the far end sets its
// side), and the modem functions fail. While no program has the far end open the wait for
// events sleeps until one opens it, and what is written goes nowhere, as on a cable with
// nothing at its other end.
#include <atomic>
#include <cstdint>
#include <string>

#include "tool/common/PtyLink.h"
#include "platform/rtl/Event.h"
#include "platform/serial/SerialDevice.h"

namespace Kestrion {

class TPtyMasterDevice final : public Serial::TSerialDevice {
public:
    // Serves pty's near end, which it does not own; pty must outlive it. Throws
    // std::runtime_error when the far end cannot be watched.
    explicit TPtyMasterDevice(const TPtyLink& pty);
    ~TPtyMasterDevice() override;

    bool SetCommMask(std::uint32_t mask) override;
    bool SetupComm(std::uint32_t inSize, std::uint32_t outSize) override;
    bool GetCommState(Serial::DCB& dcb) override;
    bool SetCommState(const Serial::DCB& dcb) override;
    Serial::TWaitResult WaitCommEvent(std::uint32_t& events, Rtl::TEvent& stop) override;
    bool ClearCommError(std::uint32_t& errors, Serial::COMSTAT* stat) override;
    // Reads and writes end only by completion or by stop: the aborting purges clear the
    // pair's buffers but have no pending transfer to end, since a read follows a received-data
    // event and a write waits only while the far end's program leaves its input unread.
    Serial::TWaitResult ReadFile(void* dst, std::uint32_t n, std::uint32_t& done, Rtl::TEvent& stop) override;
    Serial::TWaitResult WriteFile(const void* src, std::uint32_t n, std::uint32_t& done, Rtl::TEvent& stop) override;
    bool PurgeComm(std::uint32_t flags) override;
    bool EscapeCommFunction(std::uint32_t func) override;
    bool GetCommModemStatus(std::uint32_t& status) override;
    // A pair hands written bytes to its far end at once: nothing waits to be transmitted.
    Serial::TWaitResult WaitTransmitted(Rtl::TEvent&) override { return Serial::TWaitResult::Done; }

private:
    enum class TReady { Device, Attention, Stop, Failed };

    // Waits until fd reports one of what (or hangs up), attention (when given) or stop.
    TReady WaitFor(int fd, short what, Rtl::TEvent* attention, Rtl::TEvent& stop, short& revents);
    bool FarEndClosed();
    // Sleeps until a program opens the far end, the mask changes or stop is signalled.
    TReady WaitForFarEnd(Rtl::TEvent& stop);

    const int fd_;
    int watch_;  // inotify descriptor watching the far end's device node for opens
    std::atomic<std::uint32_t> mask_{0};
    std::atomic<std::uint32_t> maskChanges_{0};
    std::atomic<std::uint32_t> pending_{0};  // events found outside the wait (transmitter empty)
    Rtl::TEvent attention_{true, false};
};

}  // namespace Kestrion
