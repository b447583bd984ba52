// TComm32: construction, the port's settings and its modem lines.
#include <cstdio>
#include <system_error>

#include "comm/internal/Comm32Port.h"

namespace OrvaneComm32 {

const char TComm32::Str_ResetModem[] = "ATZ\r";
// InitModem fills this with the flow control's enum value and the auto-answer ring count.
const char TComm32::Fmt_InitModem[] = "ATE0&K%dS0=%d\r";

namespace {

// The starting size of both the receive and the send queue.
constexpr long kQueueSize = 8192;

// The defaults until a setter changes them: 115200 baud, 8 data bits, no parity, one stop bit,
// binary mode, DTR and RTS on, with 0x11 and 0x13 as the XON and XOFF characters.
Serial::DCB InitialControlBlock()
{
    Serial::DCB dcb;
    dcb.DCBlength = sizeof(Serial::DCB);
    dcb.BaudRate = 115200;
    dcb.fBinary = 1;
    dcb.fDtrControl = Serial::DTR_CONTROL_ENABLE;
    dcb.fRtsControl = Serial::RTS_CONTROL_ENABLE;
    dcb.XonLim = 2048;
    dcb.XoffLim = 512;
    dcb.ByteSize = 8;
    dcb.Parity = Serial::NOPARITY;
    dcb.StopBits = Serial::ONESTOPBIT;
    dcb.XonChar = 0x11;
    dcb.XoffChar = 0x13;
    return dcb;
}

// A failure to create the event becomes an EComm32Error with code 12's neighbour
// ecCreateWriteEvent and no port name.
Rtl::TEvent NewWakeEvent()
{
    try {
        return Rtl::TEvent(true, false);
    } catch (const std::system_error&) {
        throw EComm32Error(ecCreateWriteEvent);
    }
}

}  // namespace

TComm32::TComm32()
    : dcb_(InitialControlBlock()),
      portName_(TCommSerialPortInfo::PortName(2)),
      inQueue_(std::make_unique<TCommQueue>(kQueueSize)),
      outQueue_(std::make_unique<TCommQueue>(kQueueSize)),
      writeWake_(NewWakeEvent())
{
}

TComm32::~TComm32()
{
    // Runs ShutDown so the destructor never throws, even when a thread will not stop.
    ShutDown();
}

void TComm32::ShutDown() noexcept
{
    try {
        // A thread that is still running makes Close throw; that error is swallowed here.
        Close();
    } catch (const Exception&) {
    }
    // A thread that outlived Close's wait still uses this object and its queues: let it leave.
    if (port_ != nullptr) {
        StopThreads(Rtl::kInfinite);
        ReleasePort();
    }
}

// ---------------------------------------------------------------------------------------------
// Port selection

void TComm32::fSetPort(int portNo)
{
    // Like every setter that calls Close, this leaves the port closed; the new value takes effect
    // at the next Open.
    Close();
    portNo_ = portNo;
    // A number of 0 or below keeps the old port name.
    if (portNo > 0) portName_ = TCommSerialPortInfo::PortName(portNo);
    // An attached handle is only forgotten, never deleted, because Close deletes only devices it
    // opened itself.
    if (handleAttached_) handle_ = nullptr;
    handleAttached_ = false;
}

void TComm32::fSetPortName(const UnicodeString& name)
{
    // An empty name is ignored and leaves an open port open.
    if (name.empty()) return;
    const int n = TCommSerialPortInfo::PortNo(name);
    Close();
    portNo_ = n;
    // A name that maps to a port number is normalized to that number's name; any other name is
    // kept as given.
    portName_ = n > 0 ? TCommSerialPortInfo::PortName(n) : name;
    if (handleAttached_) handle_ = nullptr;
    handleAttached_ = false;
}

void TComm32::fSetHandle(void* handle)
{
    // Close runs before the handle is stored, so the old device is released first; Open then skips
    // opening the device and SetupComm.
    Close();
    portNo_ = 0;
    portName_.clear();
    handle_ = handle;
    handleAttached_ = true;
}

void TComm32::fSetActive(bool active)
{
    if (active) Open();
    else Close();
}

// ---------------------------------------------------------------------------------------------
// Line settings

unsigned long TComm32::fGetBaud() const { return dcb_.BaudRate; }
unsigned char TComm32::fGetParity() const { return dcb_.Parity; }
unsigned char TComm32::fGetByteSize() const { return dcb_.ByteSize; }
unsigned char TComm32::fGetStopBits() const { return dcb_.StopBits; }

void TComm32::fSetBaud(unsigned long baud)
{
    Close();
    dcb_.BaudRate = static_cast<std::uint32_t>(baud);
}

void TComm32::fSetParity(unsigned char parity)
{
    Close();
    dcb_.Parity = parity;
}

void TComm32::fSetByteSize(unsigned char byteSize)
{
    Close();
    dcb_.ByteSize = byteSize;
}

void TComm32::fSetStopBits(unsigned char stopBits)
{
    Close();
    dcb_.StopBits = stopBits;
}

TComm32::TFlowControl TComm32::fGetFCtrl() const
{
    // Reading back cannot tell fcTranXonXoff from fcXonXoff: both come back as fcXonXoff.
    if (dcb_.fOutxCtsFlow && dcb_.fOutX) return fcRtsCtsXonXoff;
    if (dcb_.fOutxCtsFlow) return fcRtsCts;
    if (dcb_.fOutX) return fcXonXoff;
    return fcNone;
}

void TComm32::fSetFCtrl(TFlowControl flowControl)
{
    Close();
    const bool rtsCts = flowControl == fcRtsCts || flowControl == fcRtsCtsXonXoff;
    // XON/XOFF is set for both directions together. DTR is forced on and DSR flow off, which drops
    // any DTR handshake mode.
    const bool xonXoff = flowControl == fcXonXoff || flowControl == fcTranXonXoff || flowControl == fcRtsCtsXonXoff;
    dcb_.fOutxCtsFlow = rtsCts;
    dcb_.fRtsControl = rtsCts ? Serial::RTS_CONTROL_HANDSHAKE : Serial::RTS_CONTROL_ENABLE;
    dcb_.fOutX = xonXoff;
    dcb_.fInX = xonXoff;
    dcb_.fDtrControl = Serial::DTR_CONTROL_ENABLE;
    dcb_.fOutxDsrFlow = 0;
}

void TComm32::fSetDataOnly(bool dataOnly)
{
    Close();
    dataOnly_ = dataOnly;
}

void TComm32::fSetHwInSize(long size) { fSetHwBufSize(size, hwOutSize_); }
void TComm32::fSetHwOutSize(long size) { fSetHwBufSize(hwInSize_, size); }

void TComm32::fSetHwBufSize(long in, long out)
{
    Close();
    // Both sizes are handed to SetupComm at the next Open.
    hwInSize_ = in;
    hwOutSize_ = out;
}

// ---------------------------------------------------------------------------------------------
// Settings that leave the port as it is

void TComm32::fSetAAns(unsigned char rings) { autoAnswer_ = rings; }

long TComm32::fGetInBufSize() const { return inQueue_->BufSize(); }
long TComm32::fGetOutBufSize() const { return outQueue_->BufSize(); }

// A queue's buffer is replaced when it is resized, and the port's threads use it without a
// lock: an open port is closed first, so no thread can be inside the old buffer.
void TComm32::fSetInBufSize(long size)
{
    Close();
    inQueue_->fSetBufSize(size);
}

void TComm32::fSetOutBufSize(long size)
{
    Close();
    outQueue_->fSetBufSize(size);
}

// ---------------------------------------------------------------------------------------------
// Modem lines and commands

bool TComm32::fGetDTR() const { return active_ && dtrFlag_; }
// Reads false while the port is closed, whatever flag is stored.
bool TComm32::fGetRTS() const { return active_ && rtsFlag_; }

void TComm32::fSetDTR(bool on)
{
    // While open, the flag changes only if the device accepts the line change; while closed, only
    // the flag is stored, and ApplySettings turns it into the DTR mode at Open.
    if (active_) EscapeCommFunction(on ? SETDTR : CLRDTR);
    else dtrFlag_ = on;
}

void TComm32::fSetRTS(bool on)
{
    if (active_) EscapeCommFunction(on ? SETRTS : CLRRTS);
    else rtsFlag_ = on;
}

// The modem line getters read the stored status, which Close sets to 0, so every one of them is
// false on a closed port.
bool TComm32::fGetCTS() const { return (ModemStatus() & MS_CTS_ON) != 0; }
bool TComm32::fGetDSR() const { return (ModemStatus() & MS_DSR_ON) != 0; }
bool TComm32::fGetRING() const { return (ModemStatus() & MS_RING_ON) != 0; }
bool TComm32::fGetRLSD() const { return (ModemStatus() & MS_RLSD_ON) != 0; }

bool TComm32::EscapeCommFunction(unsigned long func)
{
    // A closed port or a refused call returns false and leaves the flags unchanged.
    if (!active_ || !Device()->EscapeCommFunction(static_cast<std::uint32_t>(func))) return false;
    switch (func) {
    case SETRTS: rtsFlag_ = true; break;
    case CLRRTS: rtsFlag_ = false; break;
    case SETDTR: dtrFlag_ = true; break;
    case CLRDTR: dtrFlag_ = false; break;
    default: break;
    }
    return true;
}

void TComm32::RecomputeLineFlags()
{
    // Any nonzero mode counts as on, including handshake and toggle; Open and Close call this so
    // the flags follow the control block.
    dtrFlag_ = dcb_.fDtrControl != 0;
    rtsFlag_ = dcb_.fRtsControl != 0;
}

long TComm32::ResetModem() { return Command(Str_ResetModem); }

long TComm32::InitModem()
{
    char text[64];
    // snprintf cuts the text at 63 characters; for example, a flow control value of 1 and 2 rings
    // give "ATE0&K1S0=2\r".
    std::snprintf(text, sizeof text, Fmt_InitModem, static_cast<int>(fGetFCtrl()), static_cast<int>(autoAnswer_));
    return Command(text);
}

}  // namespace OrvaneComm32
