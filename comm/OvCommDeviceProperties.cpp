// TOvCustomCommDevice: the property accessors and their mappings onto the engine and the package
// layer.
#include <algorithm>
#include <iterator>
#include <limits>

#include "comm/OvCommDevice.h"

namespace OrvaneComm32 {

namespace {

// The rate of each TBaudRate, in order.
constexpr unsigned long kBaudRates[] = {110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200, 128000, 256000};

// The engine's flow-control value of each TFlowControl, in order.
constexpr TComm32::TFlowControl kFlowControls[] = {TComm32::fcNone, TComm32::fcRtsCts, TComm32::fcXonXoff, TComm32::fcTranXonXoff,
                                                   TComm32::fcRtsCtsXonXoff};

// The ordinal of a member of an enumeration of count members, or fallback for anything else.
template <class Enum>
int OrdinalOr(Enum value, int count, int fallback)
{
    // Casts to int and keeps only ordinals in [0, count). For example, with count 15, an ordinal
    // of 20 or -1 yields the fallback, so a value outside the enumeration never indexes the tables
    // above.
    const int ordinal = static_cast<int>(value);
    return ordinal >= 0 && ordinal < count ? ordinal : fallback;
}

// Saturates instead of truncating. For example, 300 becomes 255 and -4 becomes 0, so AutoAnswer or
// ByteSize values outside a byte reach the engine as the nearest bound.
unsigned char ClampToByte(int value)
{
    return static_cast<unsigned char>(std::clamp(value, 0, 255));
}

// An RS-485 delay as the engine takes it; a negative one becomes one above its limit, which it
// refuses as any other.
unsigned long Rs485Delay(long ms)
{
    return ms < 0 ? std::numeric_limits<unsigned long>::max() : static_cast<unsigned long>(ms);
}

}  // namespace

int TOvCustomCommDevice::fGetPort() const
{
    return comm_->PortNo();
}

void TOvCustomCommDevice::fSetPort(int portNo)
{
    comm_->fSetPort(portNo);
}

UnicodeString TOvCustomCommDevice::fGetPortName() const
{
    return comm_->PortName();
}

void TOvCustomCommDevice::fSetPortName(const UnicodeString& name)
{
    comm_->fSetPortName(name);
}

TOvCustomCommDevice::TBaudRate TOvCustomCommDevice::fGetBaud() const
{
    // Linear reverse lookup of the engine's numeric rate. For example, 9600 sits at index 6, which
    // casts to the seventh TBaudRate. A rate not in the table, such as 250000, reads back as
    // br115200.
    const auto* found = std::find(std::begin(kBaudRates), std::end(kBaudRates), comm_->fGetBaud());
    return found == std::end(kBaudRates) ? br115200 : static_cast<TBaudRate>(found - std::begin(kBaudRates));
}

void TOvCustomCommDevice::fSetBaud(TBaudRate baud)
{
    // The ordinal indexes kBaudRates directly. A value outside TBaudRate falls back to br115200's
    // ordinal (index 12), so the engine receives 115200.
    comm_->fSetBaud(kBaudRates[OrdinalOr(baud, std::size(kBaudRates), br115200)]);
}

TOvCustomCommDevice::TParity TOvCustomCommDevice::fGetParity() const
{
    // The engine's parity number is taken as the TParity ordinal when it lies in 0..ptSpaceParity.
    // Any other number reads as ptNoParity.
    return static_cast<TParity>(OrdinalOr(comm_->fGetParity(), ptSpaceParity + 1, ptNoParity));
}

void TOvCustomCommDevice::fSetParity(TParity parity)
{
    // Out-of-range parity is written as 0, not as the fallback enumerator.
    comm_->fSetParity(static_cast<unsigned char>(OrdinalOr(parity, ptSpaceParity + 1, 0)));
}

int TOvCustomCommDevice::fGetByteSize() const
{
    return comm_->fGetByteSize();
}

void TOvCustomCommDevice::fSetByteSize(int byteSize)
{
    // The engine gets a byte whatever the int was; whether that byte size is accepted is left to
    // the engine.
    comm_->fSetByteSize(ClampToByte(byteSize));
}

TOvCustomCommDevice::TStopBits TOvCustomCommDevice::fGetStopBits() const
{
    // Same scheme as parity: only ordinals 0..sbTwoStopBit pass, and anything else reads as
    // sbOneStopBit.
    return static_cast<TStopBits>(OrdinalOr(comm_->fGetStopBits(), sbTwoStopBit + 1, sbOneStopBit));
}

void TOvCustomCommDevice::fSetStopBits(TStopBits stopBits)
{
    comm_->fSetStopBits(static_cast<unsigned char>(OrdinalOr(stopBits, sbTwoStopBit + 1, 0)));
}

TOvCustomCommDevice::TFlowControl TOvCustomCommDevice::fGetFlCtrl() const
{
    // Reverse lookup in kFlowControls. An engine value with no TFlowControl counterpart reads back
    // as fcNone.
    const auto* found = std::find(std::begin(kFlowControls), std::end(kFlowControls), comm_->fGetFCtrl());
    return found == std::end(kFlowControls) ? fcNone : static_cast<TFlowControl>(found - std::begin(kFlowControls));
}

void TOvCustomCommDevice::fSetFlCtrl(TFlowControl flowControl)
{
    // Maps the device ordinal to the engine's own flow-control value. Out-of-range input uses
    // fcNone's entry.
    comm_->fSetFCtrl(kFlowControls[OrdinalOr(flowControl, std::size(kFlowControls), fcNone)]);
}

int TOvCustomCommDevice::fGetAutAns() const
{
    return comm_->AutoAnswer();
}

void TOvCustomCommDevice::fSetAutAns(int rings)
{
    comm_->fSetAAns(ClampToByte(rings));
}

void TOvCustomCommDevice::fSetSyncEvents(bool sync)
{
    // Relaxed order: only the flag itself is published, and no other data is ordered with it.
    syncEvents_.store(sync, std::memory_order_relaxed);
}

bool TOvCustomCommDevice::fGetDataOnly() const
{
    return comm_->DataOnly();
}

void TOvCustomCommDevice::fSetDataOnly(bool dataOnly)
{
    comm_->fSetDataOnly(dataOnly);
}

bool TOvCustomCommDevice::fGetRs485() const
{
    return comm_->Rs485();
}

void TOvCustomCommDevice::fSetRs485(bool on)
{
    comm_->fSetRs485(on);
}

long TOvCustomCommDevice::fGetRs485DelayBefore() const
{
    return static_cast<long>(comm_->Rs485DelayBefore());
}

void TOvCustomCommDevice::fSetRs485DelayBefore(long ms)
{
    // Both delays go to the engine in one call, so the current after-delay is read back and passed
    // unchanged. A negative ms becomes a value the engine refuses, as Rs485Delay describes.
    comm_->fSetRs485Delays(Rs485Delay(ms), comm_->Rs485DelayAfter());
}

long TOvCustomCommDevice::fGetRs485DelayAfter() const
{
    return static_cast<long>(comm_->Rs485DelayAfter());
}

void TOvCustomCommDevice::fSetRs485DelayAfter(long ms)
{
    // Mirror of fSetRs485DelayBefore, keeping the current before-delay.
    comm_->fSetRs485Delays(comm_->Rs485DelayBefore(), Rs485Delay(ms));
}

bool TOvCustomCommDevice::fGetLowLatency() const
{
    return comm_->LowLatency();
}

void TOvCustomCommDevice::fSetLowLatency(bool on)
{
    comm_->fSetLowLatency(on);
}

long TOvCustomCommDevice::fGetInBufSize() const
{
    return comm_->fGetInBufSize();
}

void TOvCustomCommDevice::fSetInBufSize(long size)
{
    comm_->fSetInBufSize(size);
}

long TOvCustomCommDevice::fGetOutBufSize() const
{
    return comm_->fGetOutBufSize();
}

void TOvCustomCommDevice::fSetOutBufSize(long size)
{
    comm_->fSetOutBufSize(size);
}

long TOvCustomCommDevice::fGetHwInSize() const
{
    return comm_->HwInSize();
}

void TOvCustomCommDevice::fSetHwInSize(long size)
{
    comm_->fSetHwInSize(size);
}

long TOvCustomCommDevice::fGetHwOutSize() const
{
    return comm_->HwOutSize();
}

void TOvCustomCommDevice::fSetHwOutSize(long size)
{
    comm_->fSetHwOutSize(size);
}

long TOvCustomCommDevice::fGetQSize() const
{
    return static_cast<long>(package_->QueueSize());
}

void TOvCustomCommDevice::fSetQSize(long count)
{
    // A negative count becomes a large unsigned value. The queues read it as signed 32-bit and
    // raise it to their minimum of 2 slots.
    package_->fSetQSize(static_cast<unsigned long>(count));
}

long TOvCustomCommDevice::fGetPkgSz() const
{
    return static_cast<long>(package_->PackageSize());
}

void TOvCustomCommDevice::fSetPkgSz(long size)
{
    // TCommPackage::fSetPkgSz throws std::length_error above MaxPackageSize; a negative size cast
    // here lands above it. An active layer is reset around the change, so queued packages are
    // lost.
    package_->fSetPkgSz(static_cast<unsigned long>(size));
}

TCommPackageType TOvCustomCommDevice::fGetPkgType() const
{
    return package_->PackageType();
}

void TOvCustomCommDevice::fSetPkgType(TCommPackageType type)
{
    // Also reconfigures through the package, so an active layer drops its gathered and queued
    // packages.
    package_->fSetPkgType(type);
}

long TOvCustomCommDevice::fGetPkgInterval() const
{
    return static_cast<long>(package_->PackageInterval());
}

void TOvCustomCommDevice::fSetPkgInterval(long ms)
{
    // Takes effect without a reset; the timer thread is woken and uses the new interval before its
    // next wait.
    package_->fSetPkgInterval(static_cast<unsigned long>(ms));
}

void TOvCustomCommDevice::fSetFrameSettings(TOvCommFrameSettings* other)
{
    // Copies only the head, tail and control bytes from other, and ignores a null pointer.
    frameSettings_->SetValues(other);
}

// ---------------------------------------------------------------------------------------------
// Run-time properties

void* TOvCustomCommDevice::fGetHandle() const
{
    return comm_->Handle();
}

TCommQueue* TOvCustomCommDevice::fGetInQueue() const
{
    return comm_->InQueue();
}

TCommQueue* TOvCustomCommDevice::fGetOutQueue() const
{
    return comm_->OutQueue();
}

// The result's bit 0 is CTS, bit 1 DSR, bit 2 RING and bit 3 RLSD. For example, an engine word of
// 0x30 (CTS and DSR) gives 0x03.
unsigned char TOvCustomCommDevice::fGetModemStatus() const
{
    // MS_CTS_ON, MS_DSR_ON, MS_RING_ON and MS_RLSD_ON are bits 4 to 7 of the engine's word.
    return static_cast<unsigned char>((comm_->ModemStatus() >> 4) & 0x0F);
}

bool TOvCustomCommDevice::fGetDisableWrite() const
{
    // DisableWrite is an atomic on the engine; load and store use the default sequentially
    // consistent order.
    return comm_->DisableWrite.load();
}

void TOvCustomCommDevice::fSetDisableWrite(bool disable)
{
    comm_->DisableWrite.store(disable);
}

bool TOvCustomCommDevice::fGetNotifyGone() const
{
    return comm_->NotifyGone();
}

void TOvCustomCommDevice::fSetNotifyGone(bool on)
{
    comm_->fSetNotifyGone(on);
}

bool TOvCustomCommDevice::fGetDTR() const
{
    return comm_->fGetDTR();
}

void TOvCustomCommDevice::fSetDTR(bool on)
{
    comm_->fSetDTR(on);
}

bool TOvCustomCommDevice::fGetRTS() const
{
    return comm_->fGetRTS();
}

void TOvCustomCommDevice::fSetRTS(bool on)
{
    comm_->fSetRTS(on);
}

bool TOvCustomCommDevice::fGetCTS() const
{
    return comm_->fGetCTS();
}

bool TOvCustomCommDevice::fGetDSR() const
{
    return comm_->fGetDSR();
}

bool TOvCustomCommDevice::fGetRING() const
{
    return comm_->fGetRING();
}

bool TOvCustomCommDevice::fGetRLSD() const
{
    return comm_->fGetRLSD();
}

}  // namespace OrvaneComm32
