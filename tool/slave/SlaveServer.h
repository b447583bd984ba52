#pragma once
// Serves a TModbusSlave on one port. The engine moves the bytes; the server reads them itself
// and cuts requests by the line's own rule: a request ends when no byte has arrived for the
// frame silence (3.5 character times) after its last byte, timed from that byte's arrival, so
// frames that follow one another closely stay apart. A shorter gap inside a request (1.5 to
// 3.5 character times, which the rules call a fault) leaves the request whole. Bytes that
// reach the program together although a silence parted them on the line (the system did not
// run it in between) are parted again (TModbusSlave::FirstPartLength): where a frame's check
// code holds; where a frame that checks came in a read of its own after bytes that fail their
// check, though sooner than a silence by the program's clock (the system woke the program late
// for the bytes before it: their time is when the program took them, not when the line carried
// them); and before a whole request of this slave's that ends bytes that fail. Each reply goes
// to the engine's send queue at once.
//
// Threads: the engine's read thread takes each arrival of bytes, with its time, and signals the
// thread that calls Run, which waits in the kernel for that signal, the stop event or the end
// of the silence, so it costs nothing while the line is quiet.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

#include "tool/slave/FrameAssembler.h"
#include "tool/slave/ModbusSlave.h"
#include "comm/TOrvaneComm32.h"
#include "platform/rtl/Event.h"
#include "tool/common/LineSettings.h"

namespace Kestrion {

using Rtl::TObject;
using Rtl::UnicodeString;

// How the bytes that came without a frame silence between them are served.
enum class TFraming {
    // Parted into the frames their check codes show (TModbusSlave::FirstPartLength): survives
    // a host that read frames sent a silence apart together.
    PartFrames,
    // As one frame, as the serial line's rules say: one whose check code fails gets no reply.
    SilenceOnly,
};

class TSlaveServer : public TObject {
public:
    // Told of every request served, on the thread that runs Run: the request's bytes, what
    // the slave made of it and the reply's bytes (result.ReplyLength of them).
    using TReport = std::function<void(const std::uint8_t* request, std::size_t length, const TServeResult& result,
                                       const std::uint8_t* reply)>;

    using TClock = TFrameAssembler::TClock;
    // What the server reads as the time: when bytes arrived, and whether a silence has passed.
    using TNow = std::function<TClock::time_point()>;

    // The slave must outlive the server. silence is the quiet time that ends a request. now is
    // the clock (a test's own, to time arrivals and silences exactly).
    TSlaveServer(TModbusSlave& slave, std::chrono::nanoseconds silence, TNow now = &TClock::now,
                 TFraming framing = TFraming::PartFrames);
    // Closes the port and waits for the engine's threads; an error in closing is not reported
    // here (call Close for that).
    ~TSlaveServer() override;

    // Opens the port of that name (a device name or a path, as the engine names ports) with
    // the line settings. Raises the engine's EComm32Error (ecSetCommState when the line does
    // not take the settings).
    void Open(const UnicodeString& portName, const TLineSettings& line);
    // Opens on a device the caller keeps (attached to the engine as its handle).
    void Open(Serial::TSerialDevice& device);
    void Close();
    // After Open with LowLatency: what could not be done (see TComm32::LowLatencyNote).
    const UnicodeString& LowLatencyNote() const { return comm_.LowLatencyNote(); }

    // Serves requests until stop is signalled. When the device of a port opened by name goes
    // away, closes the port and opens it again under the same name, trying every 200 ms, then
    // serves on: only on the device path it served before (a name that now leads elsewhere,
    // such as a COM name falling back to an on-board port, is not the port that went).
    void Run(Rtl::TEvent& stop, const TReport& report);

    // Told on the thread that runs Run: false when the device has gone, true when it is back.
    std::function<void(bool up)> OnLine;

private:
    // On the read thread: takes the bytes that arrived from the engine, with their time, and
    // tells Run when the device has gone.
    void EngineNotify(TObject* Sender, int NotifyType);
    // Closes, then opens again until it succeeds (true) or stop is signalled (false).
    bool Reopen(Rtl::TEvent& stop);

    TModbusSlave& slave_;
    const TNow now_;
    const TFraming framing_;
    OrvaneComm32::TComm32 comm_;
    // The read thread adds the bytes that arrive; the serving thread ends frames whose silence
    // has passed and takes them. Both read the clock while they hold the lock, so a frame
    // ends by the times the bytes were taken from the engine, whichever thread runs late.
    std::mutex mutex_;
    TFrameAssembler assembler_;
    Rtl::TEvent received_{false, false};
    Rtl::TEvent deviceGone_{false, false};
    // The device path the port was opened on by name (empty for an attached device).
    std::string servedPath_;
};

}  // namespace Kestrion
