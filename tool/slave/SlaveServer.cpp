/*
 * Serves a TModbusSlave through the engine. EngineNotify runs on the engine's read thread: it
 * feeds arrivals into the frame assembler under the mutex and signals received_. Run, on the
 * caller's thread, waits for a stop, an arrival, a gone device or the end of the silence. It then
 * takes every finished request and serves it, parted into frames unless framing is SilenceOnly.
 */
#include "tool/slave/SlaveServer.h"

#include <array>
#include <utility>

#include "tool/slave/ServerWait.h"

using Rtl::TCommNotifyEvent;
using Rtl::TObject;
using Rtl::UnicodeString;

namespace Kestrion {

namespace {

// Bytes taken per Read; EngineNotify reads until a read returns nothing, so a larger arrival comes
// in several chunks.
constexpr long kChunk = 256;
// How often a port whose device has gone is tried again.
constexpr int kReopenMs = 200;

}  // namespace

TSlaveServer::TSlaveServer(TModbusSlave& slave, std::chrono::nanoseconds silence, TNow now, TFraming framing)
    : slave_(slave), now_(std::move(now)), framing_(framing), assembler_(silence)
{
    // Routes the engine's notices to EngineNotify, and asks for gone-device notices so a vanished
    // device wakes Run.
    comm_.OnCommNotify = TCommNotifyEvent::Bind<&TSlaveServer::EngineNotify>(this);
    comm_.fSetNotifyGone(true);
}

TSlaveServer::~TSlaveServer()
{
    // Before the members go: the read thread uses them until the engine has shut down.
    comm_.ShutDown();
}

void TSlaveServer::Open(const UnicodeString& portName, const TLineSettings& line)
{
    comm_.fSetPortName(portName);
    comm_.fSetBaud(line.Baud);
    comm_.fSetParity(line.Parity);
    comm_.fSetByteSize(line.DataBits);
    comm_.fSetStopBits(line.StopBits);
    comm_.fSetRs485(line.Rs485);
    comm_.fSetRs485Delays(line.Rs485DelayBefore, line.Rs485DelayAfter);
    comm_.fSetLowLatency(line.LowLatency);
    comm_.Open();
    // Kept so that Reopen can tell the same device from another one the name later leads to.
    servedPath_ = comm_.OpenedPath();
}

void TSlaveServer::Open(Serial::TSerialDevice& device)
{
    comm_.fSetHandle(&device);
    comm_.Open();
}

void TSlaveServer::Close()
{
    comm_.Close();
}

void TSlaveServer::EngineNotify(TObject*, int NotifyType)
{
    if (NotifyType & OrvaneComm32::EV_DEVICEGONE) deviceGone_.Set();
    if (!(NotifyType & OrvaneComm32::EV_RXCHAR)) return;
    std::uint8_t chunk[kChunk];
    for (long n; (n = comm_.Read(chunk, kChunk)) > 0;) {
        std::lock_guard lock(mutex_);
        assembler_.Arrived(chunk, static_cast<std::size_t>(n), now_());
    }
    // One wake for the whole batch, set even when the reads yielded nothing.
    received_.Set();
}

bool TSlaveServer::Reopen(Rtl::TEvent& stop)
{
    Close();
    for (;;) {
        try {
            comm_.Open();
            if (comm_.OpenedPath() == servedPath_) return true;
            comm_.Close();  // the name now leads to another device: not the port that went
        } catch (const OrvaneComm32::EComm32Error&) {
        }
        // Waits 200 ms between attempts, but returns false at once when stop is signalled.
        if (stop.Wait(kReopenMs)) return false;
    }
}

void TSlaveServer::Run(Rtl::TEvent& stop, const TReport& report)
{
    std::array<std::uint8_t, TFrameAssembler::Capacity> request;
    TArrivals arrivals;
    TModbusSlave::TFrame reply;
    for (;;) {
        std::optional<TClock::time_point> ends;
        {
            std::lock_guard lock(mutex_);
            ends = assembler_.SilenceEnds();
        }
        const TServerWake woken = WaitForServerWake(stop, received_, deviceGone_, ends ? &*ends : nullptr, now_);
        if (woken == TServerWake::Stop) return;
        if (woken == TServerWake::Gone) {
            if (OnLine) OnLine(false);
            if (!Reopen(stop)) return;
            if (OnLine) OnLine(true);
            continue;
        }
        // Reached on an arrival or a passed silence. Takes finished requests one at a time until
        // Take returns 0.
        for (;;) {
            std::size_t length;
            {
                std::lock_guard lock(mutex_);
                assembler_.Tick(now_());
                length = assembler_.Take(request.data(), arrivals);
            }
            if (length == 0) break;
            // The lock is released before serving, so the read thread can keep adding bytes while
            // replies are written.
            for (std::size_t at = 0, n; at < length; at += n) {
                n = framing_ == TFraming::SilenceOnly ? length - at
                                                      : slave_.FirstPartLength(request.data() + at, length - at, arrivals >> at);
                const TServeResult result = slave_.Serve(request.data() + at, n, reply);
                // Ignored frames and broadcasts carry no reply bytes, so nothing is written, but
                // report still hears of each part.
                if (result.ReplyLength > 0) comm_.Write(reply.data(), static_cast<long>(result.ReplyLength));
                if (report) report(request.data() + at, n, result, reply.data());
            }
        }
    }
}

}  // namespace Kestrion
