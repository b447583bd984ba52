// TOvCustomCommDevice: construction and destruction, Active and UsePackage, reading and writing,
// and the carrying of notifications to the owner.
#include "comm/OvCommDevice.h"

namespace OrvaneComm32 {

namespace {

// The installed runner; null until the dialogs library installs one, and atomic, so it can be
// installed on one thread while SettingsDialog reads it on another.
std::atomic<TOvCustomCommDevice::TSettingsDialogRunner> settingsDialog{nullptr};

}  // namespace

void TOvCustomCommDevice::InstallSettingsDialog(TSettingsDialogRunner runner)
{
    settingsDialog.store(runner);
}

TOvCustomCommDevice::TOvCustomCommDevice(TComponent* Owner)
    : TComponent(Owner),
      window_(Vcl::AllocateHWnd(Vcl::TWndMethod::Bind<&TOvCustomCommDevice::_EvNotifyProc>(this))),
      comm_(std::make_unique<TComm32>())
{
    // Set before the package layer is made, since the package layer takes this engine callback
    // over and passes every engine notification on to it.
    comm_->OnCommNotify = TCommNotifyEvent::Bind<&TOvCustomCommDevice::_EvComm>(this);
    comm_->AfterOpen = TNotifyEvent::Bind<&TOvCustomCommDevice::_EvAfterOpen>(this);
    comm_->BeforeClose = TNotifyEvent::Bind<&TOvCustomCommDevice::_EvBeforeClose>(this);
    // The package layer takes the engine's OnCommNotify over and passes every notification on.
    package_ = std::make_unique<TCommPackage>(comm_.get());
    // Package notifications go through _EvPackage and so through _Notify, like engine
    // notifications.
    package_->OnNotify = TCommNotifyEvent::Bind<&TOvCustomCommDevice::_EvPackage>(this);
    frameSettings_ = std::make_unique<TOvCommFrameSettings>(package_.get());
}

TOvCustomCommDevice::~TOvCustomCommDevice()
{
    ShutDown();
    // The members go now: frame settings, package layer (which puts _EvComm back as the engine's
    // callback), engine, window (with the messages still waiting for it).
}

// Package events are stopped first, then the package layer and the open and close callbacks, so
// that closing the port raises no BeforeClose to the owner. closing_ is set last, before the
// engine closes the port, because only the engine's threads can still notify by then.
void TOvCustomCommDevice::ShutDown() noexcept
{
    package_->OnNotify.Clear();
    package_->ShutDown();
    package_->fSetActive(false);
    comm_->BeforeClose.Clear();
    comm_->AfterOpen.Clear();
    // The engine's threads may still raise notifications until the port is closed; rather than
    // replace the engine's callback under them, the component stops passing them on.
    closing_.store(true);
    comm_->ShutDown();
}

// ---------------------------------------------------------------------------------------------
// Active and UsePackage

bool TOvCustomCommDevice::fGetActive() const
{
    // With UsePackage, an open port whose package layer is stopped reads as inactive.
    return comm_->Active() && (!usePackage_ || package_->Active());
}

void TOvCustomCommDevice::fSetActive(bool active)
{
    // The package layer runs only while active and with UsePackage. For example, opening with
    // UsePackage false leaves packages false, so a package layer still running from before is
    // stopped.
    const bool packages = usePackage_ && active;
    // Each part changes only when it differs from the target, so writing the current state does
    // nothing.
    if (active != comm_->Active()) comm_->fSetActive(active);
    if (packages != package_->Active()) package_->fSetActive(packages);
}

void TOvCustomCommDevice::fSetUsePackage(bool usePackage)
{
    // Active is read under the old UsePackage. For example, on an open port with UsePackage false
    // it reads true, and turning UsePackage on then calls fSetActive(true), which leaves the port
    // and starts the package layer.
    const bool active = fGetActive();
    usePackage_ = usePackage;
    fSetActive(active);
}

// ---------------------------------------------------------------------------------------------
// Reading and writing

long TOvCustomCommDevice::Read(void* buf, long size)
{
    if (usePackage_) return static_cast<long>(package_->ReadPackage(buf, static_cast<unsigned long>(size)));
    return comm_->Read(buf, size);
}

long TOvCustomCommDevice::Write(const void* buf, long size)
{
    if (usePackage_) return static_cast<long>(package_->WritePackage(buf, static_cast<unsigned long>(size)));
    return comm_->Write(buf, size);
}

long TOvCustomCommDevice::Command(const char* text)
{
    return comm_->Command(text);
}

bool TOvCustomCommDevice::ReadPackage(void* buf)
{
    // A size of 0 asks the package layer for the whole-record form; any nonzero result counts as
    // true.
    return package_->ReadPackage(buf, 0) != 0;
}

bool TOvCustomCommDevice::WritePackage(const void* buf)
{
    return package_->WritePackage(buf, 0) != 0;
}

unsigned long TOvCustomCommDevice::ReadPackage(void* buf, unsigned long size)
{
    return package_->ReadPackage(buf, size);
}

unsigned long TOvCustomCommDevice::WritePackage(const void* buf, unsigned long size)
{
    return package_->WritePackage(buf, size);
}

void TOvCustomCommDevice::PurgeRead(bool abort)
{
    // abort reaches only the engine; the package layer's purge takes no argument.
    if (usePackage_) package_->PurgeRead();
    else comm_->PurgeRead(abort);
}

void TOvCustomCommDevice::PurgeWrite(bool abort)
{
    if (usePackage_) package_->PurgeWrite();
    else comm_->PurgeWrite(abort);
}

bool TOvCustomCommDevice::SettingsDialog(TComponent* Owner, bool OpenOnOK)
{
    // Loaded once, so the runner that is checked against null is the one that is called.
    const TSettingsDialogRunner run = settingsDialog.load();
    return run != nullptr && run(this, Owner, OpenOnOK);
}

long TOvCustomCommDevice::ResetModem()
{
    return comm_->ResetModem();
}

long TOvCustomCommDevice::InitModem()
{
    return comm_->InitModem();
}

bool TOvCustomCommDevice::EscapeCommFunction(unsigned long func)
{
    return comm_->EscapeCommFunction(func);
}

// ---------------------------------------------------------------------------------------------
// Events

void TOvCustomCommDevice::EvCommNotify(TObject*, int NotifyType)
{
    // Fetched once into a local, so the check and the call use the same handler even while
    // OnCommNotify is replaced on another thread. The owner's handler gets this component as
    // Sender.
    if (const auto handler = OnCommNotify.Get()) handler(this, NotifyType);
}

void TOvCustomCommDevice::EvPackageNotify(TObject*, int NotifyType)
{
    if (const auto handler = OnPackage.Get()) handler(this, NotifyType);
}

void TOvCustomCommDevice::EvAfterOpen(TObject*)
{
    if (AfterOpen) AfterOpen(this);
}

void TOvCustomCommDevice::EvBeforeClose(TObject*)
{
    if (BeforeClose) BeforeClose(this);
}

void TOvCustomCommDevice::EvDeviceGone(TObject*)
{
    if (OnDeviceGone) OnDeviceGone(this);
}

void TOvCustomCommDevice::_DeliverComm(TObject* Sender, int NotifyType)
{
    EvCommNotify(Sender, NotifyType);
    // EV_DEVICEGONE is tested as a bit of the event mask, and only after EvCommNotify has run.
    if (NotifyType & EV_DEVICEGONE) EvDeviceGone(Sender);
}

void TOvCustomCommDevice::_Notify(unsigned message, void (TOvCustomCommDevice::*deliver)(TObject*, int), TObject* Sender, int NotifyType)
{
    // Once ShutDown has begun, notifications are neither posted nor delivered.
    if (closing_.load()) return;
    if (syncEvents_.load(std::memory_order_relaxed)) {
        // A full queue loses the notification.
        Vcl::PostMessage(window_.get(), message, reinterpret_cast<std::uintptr_t>(Sender), NotifyType);
    } else {
        (this->*deliver)(Sender, NotifyType);
    }
}

void TOvCustomCommDevice::_EvComm(TObject* Sender, int NotifyType)
{
    _Notify(WM_EVCOMM, &TOvCustomCommDevice::_DeliverComm, Sender, NotifyType);
}

void TOvCustomCommDevice::_EvPackage(TObject* Sender, int NotifyType)
{
    _Notify(WM_EVPACKAGE, &TOvCustomCommDevice::EvPackageNotify, Sender, NotifyType);
}

void TOvCustomCommDevice::_EvAfterOpen(TObject* Sender)
{
    EvAfterOpen(Sender);
}

void TOvCustomCommDevice::_EvBeforeClose(TObject* Sender)
{
    EvBeforeClose(Sender);
}

void TOvCustomCommDevice::_EvNotifyProc(Vcl::TMessage& message)
{
    TObject* sender = reinterpret_cast<TObject*>(message.WParam);
    const int notifyType = static_cast<int>(message.LParam);
    if (message.Msg == WM_EVCOMM) _DeliverComm(sender, notifyType);
    else if (message.Msg == WM_EVPACKAGE) EvPackageNotify(sender, notifyType);
    // Every message, including the two handled here, still goes to DefWindowProc for its result.
    message.Result = Vcl::DefWindowProc(window_.get(), message.Msg, message.WParam, message.LParam);
}

// ---------------------------------------------------------------------------------------------

TOvCommDevice::TOvCommDevice(TComponent* Owner) : TOvCustomCommDevice(Owner) {}

TOvCommDevice::~TOvCommDevice()
{
    // Called here, as the header asks of derived classes, so the engine's threads are gone before
    // this part is destroyed; the base destructor's second call does nothing.
    ShutDown();
}

}  // namespace OrvaneComm32
