#pragma once
// OrvaneComm32 serial engine: byte queues, errors and their messages, the machine's port list
// and one serial port with its read and write threads.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/rtl/Closure.h"
#include "platform/rtl/Event.h"
#include "platform/rtl/Export.h"
#include "platform/rtl/TObject.h"
#include "platform/rtl/ThreadLocale.h"
#include "platform/rtl/UnicodeString.h"
#include "platform/serial/Dcb.h"
#include "platform/serial/SerialDevice.h"
#include "platform/vcl/TStringList.h"
#include "platform/rtl/SystemNamesBegin.h"

namespace OrvaneComm32 {

// The runtime's names that the library's classes and members are declared with.
using Rtl::Exception;
using Rtl::GetThreadLocale;
using Rtl::SetThreadLocale;
using Rtl::TClosure;
using Rtl::TCommNotifyEvent;
using Rtl::TNotifyEvent;
using Rtl::TObject;
using Rtl::UnicodeString;
using Vcl::TStringList;

// ---------------------------------------------------------------------------------------------
// Language and errors

// The calling thread's locale identifier, read afresh at every construction.
class ORVANE_EXPORT TComm32Language {
public:
    TComm32Language();
    void fSetLcId(unsigned long lcid) { LcId = lcid; }

    // The selection rule shared by the engine and the dialogs' message tables.
    bool IsTraditionalChinese() const { return LcId == 1028; }
    bool IsSimplifiedChinese() const { return LcId == 2052; }

    unsigned long LcId;
};

enum TErrorCode : std::int32_t {
    ecOutOfMemory = 1,
    ecReadBufferInit = 2,
    ecWriteBufferInit = 3,
    ecOpenPort = 4,
    ecSetCommMask = 5,
    ecSetupComm = 6,
    ecGetCommState = 7,
    ecSetCommState = 8,
    ecCreateReadEvent = 9,
    ecCreateWriteEvent = 10,
    ecCreateReadThread = 11,
    ecCreateWriteThread = 12,
    ecCloseReadThread = 13,
    ecCloseWriteThread = 14,
};

class ORVANE_EXPORT EComm32Error : public Exception {
public:
    // Composes the message for one port, in the language of the constructing thread.
    class MessageStrings {
    public:
        struct TMessagePair {
            std::int32_t Code;
            const char16_t* Text;  // null ends a table
        };

        explicit MessageStrings(const UnicodeString& portName);
        UnicodeString ErrorMessage(TErrorCode code) const;

    private:
        const TMessagePair* table_;
        const char16_t* prefix_;
        const char16_t* unknownText_;
        UnicodeString portName_;
        TComm32Language language_;
    };

    explicit EComm32Error(TErrorCode code);
    EComm32Error(TErrorCode code, const UnicodeString& portName);
    // The message followed by ": " and the device's own account of what went wrong, when it
    // gave one (a network port tells why it did not open or which setting was refused).
    EComm32Error(TErrorCode code, const UnicodeString& portName, const UnicodeString& detail);

    const TErrorCode ErrorCode;
    const UnicodeString PortName;
};

// ---------------------------------------------------------------------------------------------
// Byte ring queue: one producer calls In, one consumer calls Out and Discard, no lock.

class ORVANE_EXPORT TCommQueue {
public:
    explicit TCommQueue(long size);
    virtual ~TCommQueue();
    TCommQueue(const TCommQueue&) = delete;
    TCommQueue& operator=(const TCommQueue&) = delete;

    // Empties the queue by setting both positions to 0: only while no other thread uses it (it
    // would publish its old position afterwards, and the queue report stale bytes).
    void Clear();
    // The consumer's way of emptying the queue while the producer runs: drops every byte
    // stored so far by moving the read position up to the write position. Bytes the producer
    // stores meanwhile may stay.
    void Discard();
    bool fIsValid() const { return buffer_ != nullptr; }
    long fGetCount() const;
    long fGetRemain() const;
    // Discards the content and resizes; raises EComm32Error(ecOutOfMemory) when the memory
    // cannot be had, leaving the old (emptied) buffer in place.
    void fSetBufSize(long size);
    long BufSize() const { return bufSize_; }

    bool In(const char* p);
    long In(const char* src, long n);
    bool Out(char* p);
    long Out(char* dst, long n);

    // The producer's wait for room. While the queue is full, arms room to be signalled by the
    // next Out or Clear that makes room, and returns true; returns false, arming nothing, when
    // the queue has room. Signalled at most once per arming. A queue without buffer has no room.
    bool WatchForRoom(Rtl::TEvent& room);

    bool IsValid() const { return fIsValid(); }
    long Count() const { return fGetCount(); }
    long Remain() const { return fGetRemain(); }

private:
    // After the consumer's side has made room.
    void SignalRoom();

    // A length of 0 or less with no buffer reports Count and Remain 0.
    long bufSize_;
    std::atomic<long> readPos_;
    std::atomic<long> writePos_;
    char* buffer_;
    std::atomic<Rtl::TEvent*> roomWatch_{nullptr};
};

// ---------------------------------------------------------------------------------------------
// The machine's serial ports, and the conversions between COM names and numbers.

class ORVANE_EXPORT TCommSerialPortInfo {
public:
    TCommSerialPortInfo();
    virtual ~TCommSerialPortInfo();
    TCommSerialPortInfo(const TCommSerialPortInfo&) = delete;
    TCommSerialPortInfo& operator=(const TCommSerialPortInfo&) = delete;

    void Refresh();
    void ListFromSystem();

    static int PortNo(const UnicodeString& name);
    static UnicodeString PortName(int portNo);
    static int PortListSortCompare(TStringList* list, int index1, int index2);

    TStringList* PortList;
};

// ---------------------------------------------------------------------------------------------
// One serial port.

// Communication event bits reported through OnCommNotify (the device layer's, as int), under
// both their names: ours, and the system's spelling, which after <windows.h> serves unqualified
// only (see platform/serial/SerialDevice.h).
constexpr int evRxChar = Serial::evRxChar, evRxFlag = Serial::evRxFlag, evTxEmpty = Serial::evTxEmpty,
              evCts = Serial::evCts, evDsr = Serial::evDsr, evRlsd = Serial::evRlsd, evBreak = Serial::evBreak,
              evErr = Serial::evErr, evRing = Serial::evRing, evPErr = Serial::evPErr, evRx80Full = Serial::evRx80Full;
constexpr int EV_RXCHAR = evRxChar;
constexpr int EV_RXFLAG = evRxFlag;
constexpr int EV_TXEMPTY = evTxEmpty;
constexpr int EV_CTS = evCts;
constexpr int EV_DSR = evDsr;
constexpr int EV_RLSD = evRlsd;
constexpr int EV_BREAK = evBreak;
constexpr int EV_ERR = evErr;
constexpr int EV_RING = evRing;
constexpr int EV_PERR = evPErr;
constexpr int EV_RX80FULL = evRx80Full;
// Sent once after Open and once at Close: every modem line may have changed.
constexpr int EV_MODEM_LINES = EV_CTS | EV_DSR | EV_RLSD;
// Outside the system's event bits: the device has gone away (its adapter pulled, its far end
// hung up). Sent once per opening, and only to an engine whose NotifyGone is set; the port
// stays open until the owner closes it.
constexpr int EV_DEVICEGONE = 0x00010000;

// ModemStatus bits and EscapeCommFunction codes, under both their names.
using Serial::msCtsOn, Serial::msDsrOn, Serial::msRingOn, Serial::msRlsdOn;
using Serial::MS_CTS_ON, Serial::MS_DSR_ON, Serial::MS_RING_ON, Serial::MS_RLSD_ON;
using Serial::escSetXoff, Serial::escSetXon, Serial::escSetRts, Serial::escClrRts, Serial::escSetDtr, Serial::escClrDtr,
    Serial::escSetBreak, Serial::escClrBreak;
using Serial::SETXOFF, Serial::SETXON, Serial::SETRTS, Serial::CLRRTS, Serial::SETDTR, Serial::CLRDTR, Serial::SETBREAK,
    Serial::CLRBREAK;

class ORVANE_EXPORT TComm32 : public TObject {
public:
    enum TFlowControl { fcNone = 0, fcRtsCts = 3, fcXonXoff = 4, fcTranXonXoff = 5, fcRtsCtsXonXoff = 6 };

    static const char Str_ResetModem[];
    static const char Fmt_InitModem[];

    TComm32();
    // Shuts down (see ShutDown).
    ~TComm32() override;

    // Transfer (the owner's side; see the threads for the device side).
    virtual long Read(void* dst, long n);
    virtual long Write(const void* src, long n);
    virtual long Command(const char* s);
    // Purges drop the driver's buffer and the byte queue of one side; on a closed port they do
    // nothing. PurgeRead's abort also ends a read in progress. PurgeWrite always ends a write in
    // progress, abort or not, and waits until the write thread has dropped the chunk it holds:
    // when it returns, nothing taken from the send queue before it reaches the line any more.
    virtual void PurgeRead(bool abort);
    virtual void PurgeWrite(bool abort);
    virtual long ResetModem();
    virtual long InitModem();
    virtual bool EscapeCommFunction(unsigned long func);
    virtual void Open();
    virtual void Close();
    // Closes the port (a failure to close is not passed on) and waits, without limit, for
    // threads that outlived Close's wait; afterwards no thread calls anything of this object,
    // until it opens again. The destructor does it, but only once a derived class's part is
    // gone: a derived class calls it first in its own destructor, or the threads could run its
    // CommNotify while it is taken apart. An owner calls it before taking apart what the
    // engine's callbacks use. Calling it again does nothing.
    void ShutDown() noexcept;
    virtual void CommNotify(int NotifyType);
    virtual void CommAfterOpen();
    virtual void CommBeforeClose();

    // Port selection.
    int PortNo() const { return portNo_; }
    void fSetPort(int portNo);
    const UnicodeString& PortName() const { return portName_; }
    void fSetPortName(const UnicodeString& name);
    void* Handle() const { return handle_; }
    void fSetHandle(void* handle);

    bool Active() const { return active_; }
    void fSetActive(bool active);

    // Line settings, applied at the next Open; each setter closes an open port first.
    unsigned long fGetBaud() const;
    void fSetBaud(unsigned long baud);
    unsigned char fGetParity() const;
    void fSetParity(unsigned char parity);
    unsigned char fGetByteSize() const;
    void fSetByteSize(unsigned char byteSize);
    unsigned char fGetStopBits() const;
    void fSetStopBits(unsigned char stopBits);
    TFlowControl fGetFCtrl() const;
    void fSetFCtrl(TFlowControl flowControl);
    bool DataOnly() const { return dataOnly_; }
    void fSetDataOnly(bool dataOnly);
    long HwInSize() const { return hwInSize_; }
    long HwOutSize() const { return hwOutSize_; }
    void fSetHwInSize(long size);
    void fSetHwOutSize(long size);
    void fSetHwBufSize(long in, long out);

    // A setting that leaves the port open.
    unsigned char AutoAnswer() const { return autoAnswer_; }
    void fSetAAns(unsigned char rings);

    // The queues' sizes; each setter closes an open port first (the threads use the queue's
    // buffer without a lock, and resizing replaces it).
    long fGetInBufSize() const;
    void fSetInBufSize(long size);
    long fGetOutBufSize() const;
    void fSetOutBufSize(long size);

    // Modem lines.
    bool fGetDTR() const;
    void fSetDTR(bool on);
    bool fGetRTS() const;
    void fSetRTS(bool on);
    bool fGetCTS() const;
    bool fGetDSR() const;
    bool fGetRING() const;
    bool fGetRLSD() const;
    unsigned long ModemStatus() const { return modemStatus_.load(std::memory_order_relaxed); }
    // Received bytes the engine ever had to drop: those the receive queue did not take although
    // the read thread had found room for them. It takes from the driver no more than the queue
    // has room for and leaves the rest there, so this stays 0.
    unsigned long long DroppedBytes() const { return droppedBytes_.load(std::memory_order_relaxed); }

    // RS-485 direction control, applied at the next Open (each setter closes an open port
    // first; a port opened on an attached handle keeps its own). The port then runs under RTS
    // toggle (fRtsControl 3): RTS rests low and is up while bytes are sent. Where the driver
    // has an RS-485 mode it switches RTS itself, to the bit, with the two delays; Open reads
    // the mode the driver had and Close puts it back (the driver keeps it across openings,
    // for other programs too). Otherwise the write thread raises RTS (waiting DelayBefore)
    // before it sends, and lowers it (after DelayAfter) once the send queue is empty and the
    // line is free:
    // - where the device tells when its transmitter is empty (a UART whose line status the
    //   driver reads), once it is: RTS falls from tens of microseconds to a few milliseconds
    //   after the last stop bit (the driver's report and the thread's wake-up);
    // - elsewhere (a pseudo-terminal, most USB adapters) once the driver has drained and the
    //   bytes have had their time on the wire: each write's bytes times the character time,
    //   counted from the moment the driver took them (and no earlier than the end of the
    //   bytes before), plus one character, to the next millisecond. That is a lower bound of
    //   when the adapter is done; an adapter that starts sending later than one character
    //   after the write still has its last bits on the line when RTS falls.
    // A far end that answers at once may find RTS still up. RTS/CTS flow control does not go
    // with it.
    bool Rs485() const { return rs485_; }
    void fSetRs485(bool on);
    unsigned long Rs485DelayBefore() const { return rs485Delays_.DelayBeforeMs; }
    unsigned long Rs485DelayAfter() const { return rs485Delays_.DelayAfterMs; }
    // Each delay 0 to MaxRs485Delay ms; any other refuses both with EComm32Error(ecSetCommState)
    // and leaves the port and the delays as they were.
    void fSetRs485Delays(unsigned long beforeMs, unsigned long afterMs);
    static constexpr unsigned long MaxRs485Delay = 100;
    // While open with Rs485: whether the driver's RS-485 mode serves the port (false: the write
    // thread switches RTS), and the delays in force: those the driver took (it drops or
    // shortens the ones it cannot make), or under the write thread's toggle those asked for.
    // False and 0 while closed or without Rs485.
    bool Rs485ByDriver() const { return rs485ByDriver_; }
    const Serial::TRs485Settings& Rs485DelaysInForce() const { return rs485InForce_; }

    // Low latency, asked for at the next Open (the setter closes an open port first): the
    // driver's low-latency flag, and a USB adapter's latency timer set to 1 ms. What could not
    // be done does not fail the Open; LowLatencyNote then says what it was, for the owner to
    // show (empty when all was done, or LowLatency is off).
    bool LowLatency() const { return lowLatency_; }
    void fSetLowLatency(bool on);
    const UnicodeString& LowLatencyNote() const { return lowLatencyNote_; }

    // The device path that the last successful Open opened for PortName (as the port-name rule
    // of Serial::DevicePathFor gave it, links not followed); empty before the first one and for
    // an attached handle.
    const std::string& OpenedPath() const { return openedPath_; }

    TCommQueue* InQueue() const { return inQueue_.get(); }
    TCommQueue* OutQueue() const { return outQueue_.get(); }

    // Whether EV_DEVICEGONE is notified; off unless set. Leaves the port open.
    bool NotifyGone() const { return notifyGone_.load(std::memory_order_relaxed); }
    void fSetNotifyGone(bool on) { notifyGone_.store(on, std::memory_order_relaxed); }

    // Read by Write, which may run on another thread than Open.
    std::atomic<bool> DisableWrite{false};
    TCommNotifyEvent OnCommNotify;
    TNotifyEvent AfterOpen;
    TNotifyEvent BeforeClose;

    static void _ReadThread(void* self);
    static void _WriteThread(void* self);

private:
    // What the two threads of one opening share with the owner (events, run and running
    // flags); kept until both threads have left, even past a Close that gave up waiting.
    struct TPort;

    Serial::TSerialDevice* Device() const { return static_cast<Serial::TSerialDevice*>(handle_); }
    void RecomputeLineFlags();
    TErrorCode ApplySettings();
    // RS-485 and low latency, after the control block; they fail no Open.
    void ApplyLineModes(const std::string& devicePath);
    // The write thread's RTS toggle: raises RTS before a send, lowers it once all is sent and
    // the line is free (for a transmitter the device cannot see, no sooner than lineFree).
    // False when stop was signalled.
    bool RaiseRts(TPort& port);
    bool LowerRts(TPort& port, std::chrono::steady_clock::time_point lineFree);
    TErrorCode CreatePort();
    TErrorCode StartThreads();
    TErrorCode StopThreads(int timeoutMs);
    void ReleasePort();
    void ReadLoop(TPort& port);
    void WriteLoop(TPort& port);

    void* handle_ = nullptr;
    Serial::DCB dcb_;
    bool handleAttached_ = false;
    bool active_ = false;
    bool dtrFlag_ = true;
    bool rtsFlag_ = true;
    bool dataOnly_ = false;
    int portNo_ = 2;
    UnicodeString portName_;
    long hwInSize_ = 1200;
    long hwOutSize_ = 1200;
    unsigned char autoAnswer_ = 0;
    // Held so that a constructor that fails after making them frees them; the send queue goes
    // first, then the receive queue.
    std::unique_ptr<TCommQueue> inQueue_;
    std::unique_ptr<TCommQueue> outQueue_;
    TPort* port_ = nullptr;
    // Wakes the write thread. It lives as long as the object, so Write and Command may signal
    // it from any thread while another opens or closes the port; Open resets it.
    Rtl::TEvent writeWake_;
    // Wakes the read thread that waits for room in the receive queue: signalled by the
    // receive queue's consumer, and by Close.
    Rtl::TEvent roomWake_{true, false};
    // Written by the read thread, read by any thread.
    std::atomic<unsigned long> modemStatus_{0};
    std::atomic<unsigned long long> droppedBytes_{0};
    std::atomic<bool> notifyGone_{false};
    bool rs485_ = false;
    Serial::TRs485Settings rs485Delays_;
    bool rs485ByDriver_ = false;
    Serial::TRs485Settings rs485InForce_;
    bool lowLatency_ = false;
    UnicodeString lowLatencyNote_;
    std::string openedPath_;
};

}  // namespace OrvaneComm32

#include "platform/rtl/SystemNamesEnd.h"
