#pragma once
// OrvaneComm32 comm device component: the non-visual component through which an owner talks
// over one serial port. It owns one engine (TComm32), one package layer (TCommPackage) on that
// engine and the frame settings of that layer; it presents their settings as properties, reads
// and writes raw bytes or packages, and carries the notifications of the engine and the package
// layer to the owner as events, by default on the thread that created the component.
//
// Properties are read and written through the accessors (fGetPort/fSetPort, ...) or, where the
// property is a field, through the field. TOvCommDevice publishes the settings, so they are saved
// with the owner and loaded back (platform/vcl/FormText.h).
//
// Threads: everything here is used from the owner's thread, the one that created the component.
// With SyncEvents set (the default) that thread must deliver its notification messages (a
// Vcl::TMessageQueue pump, or QtPlatform::TMessagePump in a Qt program); OnCommNotify and
// OnPackage then run there, in posting order. With SyncEvents clear they run at once on the
// engine's and the package layer's threads. AfterOpen and BeforeClose always run at once, on the
// thread that opens or closes the port.
#include <atomic>
#include <memory>

#include "platform/rtl/Export.h"
#include "platform/rtl/SharedClosure.h"
#include "platform/vcl/MessageQueue.h"
#include "platform/vcl/TComponent.h"
#include "comm/TOrvaneComm32.h"
#include "comm/TOrvaneCommPkg.h"
#include "platform/rtl/SystemNamesBegin.h"

namespace OrvaneComm32 {

using Vcl::TComponent;
using Vcl::TPersistent;

// The framing bytes of one package layer, shown as a persistent object (the component's
// FrameSettings). Reads and writes go straight to the package layer, without a reset: a change
// applies from the next byte received or package encoded.
class ORVANE_EXPORT TOvCommFrameSettings : public TPersistent {
public:
    explicit TOvCommFrameSettings(TCommPackage* package);

    // Copies FrameHead, FrameTail and FrameCtrl; DoubleFrameMark stays. A null other changes
    // nothing.
    void SetValues(TOvCommFrameSettings* other);

    unsigned char fGetFrameHead() const;
    void fSetFrameHead(unsigned char value);
    unsigned char fGetFrameTail() const;
    void fSetFrameTail(unsigned char value);
    unsigned char fGetFrameCtrl() const;
    void fSetFrameCtrl(unsigned char value);
    bool fGetDblFrMark() const;
    void fSetDblFrMark(bool value);

    const Vcl::TClassInfo& PublishedInfo() const override;
    static const Vcl::TClassInfo& StaticClassInfo();

private:
    TCommPackage* package_;  // not owned
};

class ORVANE_EXPORT TOvCustomCommDevice : public TComponent {
public:
    enum TBaudRate {
        br110, br300, br600, br1200, br2400, br4800, br9600, br14400,
        br19200, br38400, br56000, br57600, br115200, br128000, br256000,
    };
    enum TParity { ptNoParity, ptOddParity, ptEvenParity, ptMarkParity, ptSpaceParity };
    enum TStopBits { sbOneStopBit, sbOne_5_StopBits, sbTwoStopBit };
    enum TFlowControl { fcNone, fcRtsCts, fcXonXoff, fcTranXonXoff, fcRtsCtsXonXoff };

    // The messages of the notification window: an engine notification, a package notification.
    static constexpr unsigned WM_EVCOMM = Vcl::WM_USER + 2;
    static constexpr unsigned WM_EVPACKAGE = Vcl::WM_USER + 3;

    // The settings dialog, installed by the dialogs library when it is initialised.
    using TSettingsDialogRunner = bool (*)(TOvCustomCommDevice* device, TComponent* Owner, bool OpenOnOK);
    static void InstallSettingsDialog(TSettingsDialogRunner runner);

    // Makes the notification window on the calling thread, then the engine, the package layer
    // and the frame settings.
    explicit TOvCustomCommDevice(TComponent* Owner);
    // Shuts down (see ShutDown) and deletes the frame settings, the package layer, the engine
    // and the window, in that order.
    ~TOvCustomCommDevice() override;

    // Bytes (without UsePackage) or packages (with UsePackage, as ReadPackage(buf, size) and
    // WritePackage(buf, size)).
    virtual long Read(void* buf, long size);
    virtual long Write(const void* buf, long size);
    // The text goes to the output queue unchanged; returns the number of bytes queued.
    virtual long Command(const char* text);
    // Mode cptCompatiblePkg: takes or queues one whole record (PackageSize + 4 bytes). Other
    // modes: ReadPackage tells whether a package waits and copies nothing; WritePackage is false.
    virtual bool ReadPackage(void* buf);
    virtual bool WritePackage(const void* buf);
    // The package layer's ReadPackage and WritePackage, results passed on.
    virtual unsigned long ReadPackage(void* buf, unsigned long size);
    virtual unsigned long WritePackage(const void* buf, unsigned long size);
    // With UsePackage: the package layer's purge (abort is not used); without: the engine's.
    virtual void PurgeRead(bool abort);
    virtual void PurgeWrite(bool abort);
    // Runs the settings dialog for this component; true when it ended with OK. False while the
    // dialogs library has installed no dialog.
    virtual bool SettingsDialog(TComponent* Owner, bool OpenOnOK);
    virtual long ResetModem();
    virtual long InitModem();
    virtual bool EscapeCommFunction(unsigned long func);
    // Where a derived class steps in. The owner's handlers always receive this component as
    // Sender, whatever Sender these are given.
    virtual void EvCommNotify(TObject* Sender, int NotifyType);
    virtual void EvPackageNotify(TObject* Sender, int NotifyType);
    virtual void EvAfterOpen(TObject* Sender);
    virtual void EvBeforeClose(TObject* Sender);
    // Raised after EvCommNotify for the engine notification that carries EV_DEVICEGONE.
    virtual void EvDeviceGone(TObject* Sender);

    // The engine, for the settings dialog, which reads and writes its numeric baud rate.
    TComm32* Engine() const { return comm_.get(); }

    // ----- Published settings. Writing PortNo, PortName, Baud, Parity, ByteSize, StopBits,
    // FlowControl, DataOnly, HwInSize, HwOutSize, Rs485, its delays or LowLatency closes an open port and leaves it closed
    // (the package layer stays as it was). So does writing InBufSize or OutBufSize: the engine
    // replaces the queue's buffer, which its threads use, only on a closed port.
    int fGetPort() const;
    void fSetPort(int portNo);
    UnicodeString fGetPortName() const;
    void fSetPortName(const UnicodeString& name);
    // An engine rate outside the table reads as br115200; a value outside the enumeration writes
    // 115200.
    TBaudRate fGetBaud() const;
    void fSetBaud(TBaudRate baud);
    TParity fGetParity() const;
    void fSetParity(TParity parity);
    int fGetByteSize() const;
    void fSetByteSize(int byteSize);  // clamped to 0 to 255
    TStopBits fGetStopBits() const;
    void fSetStopBits(TStopBits stopBits);
    // fcTranXonXoff reads back as fcXonXoff: the engine gives both the same line settings.
    TFlowControl fGetFlCtrl() const;
    void fSetFlCtrl(TFlowControl flowControl);
    int fGetAutAns() const;
    void fSetAutAns(int rings);  // clamped to 0 to 255; the port stays open
    bool SyncEvents() const { return syncEvents_.load(std::memory_order_relaxed); }
    void fSetSyncEvents(bool sync);  // applies to the next notification
    bool fGetDataOnly() const;
    void fSetDataOnly(bool dataOnly);
    long fGetInBufSize() const;
    void fSetInBufSize(long size);  // closes an open port first
    long fGetOutBufSize() const;
    void fSetOutBufSize(long size);  // closes an open port first
    long fGetHwInSize() const;
    void fSetHwInSize(long size);
    long fGetHwOutSize() const;
    void fSetHwOutSize(long size);
    // RS-485 direction control and low latency (see TComm32); each closes an open port first.
    // A delay outside 0 to TComm32::MaxRs485Delay ms is refused as the engine refuses it
    // (EComm32Error, code 8), the port and the delays left as they were.
    bool fGetRs485() const;
    void fSetRs485(bool on);
    long fGetRs485DelayBefore() const;
    void fSetRs485DelayBefore(long ms);
    long fGetRs485DelayAfter() const;
    void fSetRs485DelayAfter(long ms);
    bool fGetLowLatency() const;
    void fSetLowLatency(bool on);
    long fGetQSize() const;
    void fSetQSize(long count);
    long fGetPkgSz() const;
    void fSetPkgSz(long size);
    TCommPackageType fGetPkgType() const;
    void fSetPkgType(TCommPackageType type);
    long fGetPkgInterval() const;
    void fSetPkgInterval(long ms);
    bool UsePackage() const { return usePackage_; }
    // Keeps Active as it reads: while the port is open, on starts the package layer with empty
    // queues and off stops it and discards its queues; while closed only the field changes.
    void fSetUsePackage(bool usePackage);
    TOvCommFrameSettings* FrameSettings() const { return frameSettings_.get(); }
    // Copies the framing bytes of other into this component's own frame settings.
    void fSetFrameSettings(TOvCommFrameSettings* other);

    // ----- Run-time properties.
    // The port is open and, with UsePackage, the package layer is active. Writing opens the
    // port before the package layer starts and closes it before the package layer stops; an
    // EComm32Error from opening or closing passes to the caller.
    bool fGetActive() const;
    void fSetActive(bool active);
    void* fGetHandle() const;
    TCommQueue* fGetInQueue() const;
    TCommQueue* fGetOutQueue() const;
    // Bit 0 CTS on, bit 1 DSR on, bit 2 RING on, bit 3 RLSD on.
    unsigned char fGetModemStatus() const;
    bool fGetDisableWrite() const;
    void fSetDisableWrite(bool disable);
    // Whether the engine tells that the device has gone (EV_DEVICEGONE in OnCommNotify and
    // OnPackage, then OnDeviceGone); off unless set. Leaves the port open.
    bool fGetNotifyGone() const;
    void fSetNotifyGone(bool on);
    bool fGetDTR() const;
    void fSetDTR(bool on);
    bool fGetRTS() const;
    void fSetRTS(bool on);
    bool fGetCTS() const;
    bool fGetDSR() const;
    bool fGetRING() const;
    bool fGetRLSD() const;

    // ----- Events. OnCommNotify and OnPackage may be replaced while notifications arrive on
    // other threads (SyncEvents clear).
    TSharedClosure<void(TObject* Sender, int NotifyType)> OnCommNotify;  // engine event bits
    TSharedClosure<void(TObject* Sender, int NotifyType)> OnPackage;     // 1: a package waits; 4: sent
    TNotifyEvent AfterOpen;
    TNotifyEvent BeforeClose;
    // The device has gone away (with NotifyGone set); once per opening, delivered like
    // OnCommNotify. The port stays open until the owner closes it.
    TNotifyEvent OnDeviceGone;

protected:
    // Stops all events and shuts the engine down (closes the port and waits, without limit, for
    // its threads to leave; a failure to close is not passed on). Afterwards no thread calls
    // anything of this object. The destructor does it, but only once a derived class's part is
    // gone: a derived class calls it first in its own destructor, or the engine's threads could
    // run its EvCommNotify or EvPackageNotify while it is taken apart. Calling it again does
    // nothing.
    void ShutDown() noexcept;

private:
    struct TWindowDeleter {
        void operator()(Vcl::HWND window) const { Vcl::DeallocateHWnd(window); }
    };

    void _EvComm(TObject* Sender, int NotifyType);
    void _EvPackage(TObject* Sender, int NotifyType);
    void _EvAfterOpen(TObject* Sender);
    void _EvBeforeClose(TObject* Sender);
    void _EvNotifyProc(Vcl::TMessage& message);
    // Delivers one engine notification: EvCommNotify, then EvDeviceGone when it says so.
    void _DeliverComm(TObject* Sender, int NotifyType);
    // Posts message (SyncEvents) or calls deliver at once, unless the component is closing.
    void _Notify(unsigned message, void (TOvCustomCommDevice::*deliver)(TObject*, int), TObject* Sender, int NotifyType);

    bool usePackage_ = false;
    std::atomic<bool> syncEvents_{true};
    // Set by ShutDown: notifications that still come while the port closes reach no one.
    std::atomic<bool> closing_{false};
    // Declared in the order of construction, so they are deleted in the reverse order, also when
    // the constructor fails half-way.
    std::unique_ptr<Vcl::TNotifyWindow, TWindowDeleter> window_;
    std::unique_ptr<TComm32> comm_;
    std::unique_ptr<TCommPackage> package_;
    std::unique_ptr<TOvCommFrameSettings> frameSettings_;
};

// The component that owners place: the same, with its settings published.
class ORVANE_EXPORT TOvCommDevice : public TOvCustomCommDevice {
public:
    explicit TOvCommDevice(TComponent* Owner);
    ~TOvCommDevice() override;

    const Vcl::TClassInfo& PublishedInfo() const override;
    static const Vcl::TClassInfo& StaticClassInfo();
};

}  // namespace OrvaneComm32

#include "platform/rtl/SystemNamesEnd.h"
