#include "tool/window/ModbusCommand.h"

#include <QSignalBlocker>
#include <array>
#include <system_error>

#include "tool/common/VersionInfo.h"
#include "comm/PortDescription.h"
#include "comm/TOrvaneComm32.h"
#include "platform/qt/QtText.h"
#include "platform/qt/MessageDialogs.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/FormText.h"

using Rtl::Exception;
using Rtl::StrToInt;
using Rtl::TCommNotifyEvent;
using Rtl::TNotifyEvent;
using Rtl::TObject;
using Rtl::Trim;
using Rtl::UnicodeString;
using Vcl::TStringList;

using OrvaneComm32::TOvCommDevice;
using OrvaneComm32::TOvCustomCommDevice;
using QtPlatform::ShowMessage;

TForm1* Form1 = nullptr;

const char kOvCommDevice1Settings[] = R"(object OvCommDevice1: TOvCommDevice
  PortNo = 1
  PortName = "COM1"
  PackageSize = 8192
  OnPackage = OvCommDevice1Package
end
)";

Kestrion::TBytes CommandBytes;
std::uint16_t CrcValue = 0;
UnicodeString LogLine;
std::uint32_t ReceivedCount = 0;
std::uint32_t SendInterval = 0;
std::int32_t ExpectedReplyLength = 0;

namespace {

constexpr char16_t kMsgEmptyFrame[] = u"不能发空信息!";
constexpr char16_t kMsgOpenFailed[] = u"开启失败！";
constexpr char16_t kMsgPortGone[] = u"已断开！";
constexpr char16_t kCaptionOpen[] = u"打开";
constexpr char16_t kCaptionClose[] = u"关闭";
constexpr char16_t kHintOpen[] = u"点击打开串口";
constexpr char16_t kHintClose[] = u"点击关闭串口";
constexpr char16_t kCaptionAutoSend[] = u"自动发送";
constexpr char16_t kCaptionStopSend[] = u"停止发送";
constexpr int kNamedPorts = 16;  // COM01 ... COM16 at the start of the port list

// Puts a machine port into the port box at position `at`, with what the machine says about it as
// its hover text.
void InsertMachinePort(Vcl::TComboBox& box, int at, const OrvaneComm32::TCommPortDescription& port)
{
    box.insertItem(at, QtPlatform::ToQString(port.Name));
    box.setItemData(at, QtPlatform::ToQString(OrvaneComm32::DescriptionText(port)), Qt::ToolTipRole);
}

// The machine's serial ports that COM01 ... COM16 do not already stand for.
void AddMachinePorts(Vcl::TComboBox& box)
{
    const OrvaneComm32::TCommSerialPortInfo info;
    for (int i = 0; i < info.PortList->Count(); ++i) {
        const UnicodeString& name = (*info.PortList)[i];
        const int portNo = OrvaneComm32::TCommSerialPortInfo::PortNo(name);
        if (portNo >= 1 && portNo <= kNamedPorts) continue;
        InsertMachinePort(box, box.count(), OrvaneComm32::DescribePort(name));
    }
}

// Where a machine port goes among those listed, in the port list's order.
int MachinePortPlace(const Vcl::TComboBox& box, const UnicodeString& name)
{
    int at = kNamedPorts;
    for (; at < box.count(); ++at) {
        TStringList pair;
        pair.Add(name);
        pair.Add(QtPlatform::FromQString(box.itemText(at)));
        if (OrvaneComm32::TCommSerialPortInfo::PortListSortCompare(&pair, 0, 1) < 0) break;
    }
    return at;
}

// Adds a port that came to the machine ports, or takes one that went away out of them. The
// choice stays as it was, by its text (a chosen machine port moves with its entry), and the box
// raises no change: the port stays open.
void ApplyPortChange(Vcl::TComboBox& box, const OrvaneComm32::TCommPortChange& change)
{
    const int portNo = OrvaneComm32::TCommSerialPortInfo::PortNo(change.Port.Name);
    if (portNo >= 1 && portNo <= kNamedPorts) return;
    const QSignalBlocker quiet(&box);
    const QString text = box.currentText();
    const int chosen = box.ItemIndex();
    const int listed = box.IndexOf(change.Port.Name);
    if (change.Added && listed < kNamedPorts) {
        InsertMachinePort(box, MachinePortPlace(box, change.Port.Name), change.Port);
    } else if (!change.Added && listed >= kNamedPorts) {
        box.removeItem(listed);
    }
    box.setCurrentIndex(chosen >= kNamedPorts ? box.findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive) : chosen);
    box.setEditText(text);
}

// The port box: COM01 ... COM16 select the port by number; the machine's other ports listed
// after them, and a device name or path typed in that is not an entry, select it by name. Any
// other text keeps the component's port name.
void ApplyPortChoice(Vcl::TComboBox& box, TOvCommDevice& device)
{
    const int index = box.ItemIndex();
    if (index >= 0 && index < kNamedPorts) {
        device.fSetPort(index + 1);
        return;
    }
    device.fSetPort(0);
    const UnicodeString typed = Trim(box.Text());
    if (index >= kNamedPorts) {
        device.fSetPortName(box.Text());
    } else if (!typed.empty() && box.IndexOf(typed) < 0) {
        device.fSetPortName(typed);
    }
}

void ShowPortClosed(TForm1& form)
{
    form.Button1->SetCaption(kCaptionOpen);
    form.Shape1->Brush.SetColor(Vcl::clRed);
}

void StopAutoSend(TForm1& form)
{
    form.Timer1->SetEnabled(false);
    form.Button3->SetCaption(kCaptionAutoSend);
    form.Button3->SetTag(0);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The window

TForm1::TForm1()
{
    setupUi(this);
    Loaded();
    AddMachinePorts(*ComboBox1);

    Timer1 = new Vcl::TTimer(this);
    Timer1->SetEnabled(false);
    Timer1->SetInterval(100);

    methods_.Add("OvCommDevice1Package", TCommNotifyEvent::Bind<&TForm1::OvCommDevice1Package>(this));
    OvCommDevice1 = static_cast<TOvCommDevice*>(Vcl::CreateComponentFromText(kOvCommDevice1Settings, this));
    OvCommDevice1->fSetNotifyGone(true);
    OvCommDevice1->OnDeviceGone = TNotifyEvent::Bind<&TForm1::OvCommDevice1DeviceGone>(this);
    try {
        PortMonitor1 = std::make_unique<OrvaneComm32::TCommPortMonitor>(
            [this](const OrvaneComm32::TCommPortChange& change) { ApplyPortChange(*ComboBox1, change); });
    } catch (const std::system_error&) {
        // The device directory cannot be watched: the list stays as it was made.
    }

    OnCreate = TNotifyEvent::Bind<&TForm1::FormCreate>(this);
    Memo1->OnExit = TNotifyEvent::Bind<&TForm1::Memo1Exit>(this);
    Memo1->OnDblClick = TNotifyEvent::Bind<&TForm1::Memo1DblClick>(this);
    Memo3->OnDblClick = TNotifyEvent::Bind<&TForm1::Memo3DblClick>(this);
    Memo3->OfferSaveAs();
    Edit1->OnChange = TNotifyEvent::Bind<&TForm1::Edit1Change>(this);
    Edit2->OnChange = TNotifyEvent::Bind<&TForm1::Edit1Change>(this);
    Label5->OnClick = TNotifyEvent::Bind<&TForm1::Label5Click>(this);
    Button1->OnClick = TNotifyEvent::Bind<&TForm1::Button1Click>(this);
    Button2->OnClick = TNotifyEvent::Bind<&TForm1::Button2Click>(this);
    Button3->OnClick = TNotifyEvent::Bind<&TForm1::Button3Click>(this);
    ComboBox1->OnChange = TNotifyEvent::Bind<&TForm1::ComboBox1Change>(this);
    ComboBox2->OnChange = TNotifyEvent::Bind<&TForm1::ComboBox2Change>(this);
    ComboBox3->OnChange = TNotifyEvent::Bind<&TForm1::ComboBox3Change>(this);
    ComboBox4->OnChange = TNotifyEvent::Bind<&TForm1::ComboBox4Change>(this);
    ComboBox5->OnChange = TNotifyEvent::Bind<&TForm1::ComboBox5Change>(this);
    Timer1->OnTimer = TNotifyEvent::Bind<&TForm1::Timer1Timer>(this);
}

void TForm1::FormCreate(TObject*)
{
    Memo1->SetText(u"01 01 00 00 00 08 ");
    ApplySendInterval();
}

void TForm1::Memo1Exit(TObject*)
{
    BuildCommand();
}

void TForm1::Memo1DblClick(TObject*)
{
    Memo1->SetText(u"");
}

void TForm1::Memo3DblClick(TObject*)
{
    Memo3->SetText(u"");
}

void TForm1::Edit1Change(TObject*)
{
    ApplySendInterval();
}

void TForm1::Label5Click(TObject*)
{
    QtPlatform::ShellOpen(Kestrion::kAlgorithmPageUrl);
}

void TForm1::Button1Click(TObject*)
{
    SetPortOpen(Button1->Tag() == 0);
}

void TForm1::Button2Click(TObject*)
{
    if (Button1->Tag() == 0) SetPortOpen(true);
    if (Button1->Tag() == 1 && !Memo2->Text().empty()) {
        SendCommand();
        return;
    }
    if (Memo2->Text().empty()) ShowMessage(kMsgEmptyFrame);
}

void TForm1::Button3Click(TObject*)
{
    if (Button1->Tag() == 0) SetPortOpen(true);
    if (Button3->Tag() == 0 && Button1->Tag() == 1) {
        if (Memo2->Text().empty()) {
            ShowMessage(kMsgEmptyFrame);
            return;
        }
        Timer1->SetEnabled(true);
        Button3->SetCaption(kCaptionStopSend);
        Button3->SetTag(1);
        return;
    }
    StopAutoSend(*this);
}

void TForm1::ComboBox1Change(TObject*)
{
    SetPortOpen(false);
}

void TForm1::ComboBox2Change(TObject*)
{
    SetPortOpen(false);
}

void TForm1::ComboBox3Change(TObject*)
{
    SetPortOpen(false);
}

void TForm1::ComboBox4Change(TObject*)
{
    SetPortOpen(false);
}

void TForm1::ComboBox5Change(TObject*)
{
    SetPortOpen(false);
}

void TForm1::Timer1Timer(TObject*)
{
    SendCommand();
}

void TForm1::OvCommDevice1Package(TObject*, int NotifyType)
{
    if (NotifyType == 1) ReceiveReply();
}

void TForm1::OvCommDevice1DeviceGone(TObject*)
{
    if (Button1->Tag() == 0) return;
    SetPortOpen(false);
    ShowMessage(ComboBox1->Text() + kMsgPortGone);
}

// ---------------------------------------------------------------------------------------------
// The routines

void ApplySendInterval()
{
    Vcl::TEdit& edit = *Form1->Edit1;
    if (edit.Text().empty()) {
        SendInterval = 100;
        edit.SetText(u"100");
    } else {
        SendInterval = static_cast<std::uint32_t>(StrToInt(edit.Text()));
    }
    if (Kestrion::IntervalAccepted(SendInterval)) {
        Form1->Timer1->SetInterval(SendInterval);
    } else {
        SendInterval = 100;
        edit.SetText(u"100");
    }
}

void BuildCommand()
{
    Vcl::TMemo& request = *Form1->Memo1;
    request.SetText(request.Text() + u" ");
    const UnicodeString text = request.Text();
    // The digits are taken up to, not including, the space just appended.
    const auto bytes = Kestrion::RequestBytes(std::u16string_view(text).substr(0, text.size() - 1));
    CommandBytes.clear();
    if (!bytes) {
        ShowMessage(Kestrion::kMsgNoValidDigit);
        Form1->Memo2->SetText(u"");
        return;
    }
    CrcValue = Crc16(*bytes, bytes->size());
    CommandBytes = Kestrion::FrameWithCrc(*bytes);
    Form1->Memo2->SetText(Kestrion::HexText(CommandBytes));
}

void SetPortOpen(bool open)
{
    TForm1& form = *Form1;
    TOvCommDevice& device = *form.OvCommDevice1;
    if (open) {
        ApplyPortChoice(*form.ComboBox1, device);
        if (const int i = form.ComboBox2->ItemIndex(); i >= 0) device.fSetBaud(static_cast<TOvCustomCommDevice::TBaudRate>(i));
        if (const int i = form.ComboBox3->ItemIndex(); i >= 0) {
            static constexpr TOvCustomCommDevice::TParity kParities[] = {TOvCustomCommDevice::ptNoParity, TOvCustomCommDevice::ptEvenParity,
                                                                         TOvCustomCommDevice::ptOddParity, TOvCustomCommDevice::ptMarkParity};
            device.fSetParity(kParities[i]);
        }
        if (const int i = form.ComboBox4->ItemIndex(); i >= 0) device.fSetByteSize(i + 4);
        if (const int i = form.ComboBox5->ItemIndex(); i >= 0) device.fSetStopBits(static_cast<TOvCustomCommDevice::TStopBits>(i));
        device.fSetFlCtrl(TOvCustomCommDevice::fcNone);

        form.Button1->SetCaption(kCaptionClose);
        form.Shape1->Brush.SetColor(Vcl::clLime);
        form.Button1->SetTag(1);
        bool opened = true;
        try {
            device.fSetActive(true);
        } catch (const Exception&) {
            opened = false;
            ShowPortClosed(form);
            form.Button1->SetTag(0);
            ShowMessage(form.ComboBox1->Text() + kMsgOpenFailed);
        }
        device.fSetPkgSz(Kestrion::kReceiveBufferSize);
        device.fSetPkgType(OrvaneComm32::cptFrameTimeout);
        device.fSetUsePackage(true);
        if (opened) form.Button1->SetHint(kHintClose);
        return;
    }
    ShowPortClosed(form);
    device.fSetActive(false);
    StopAutoSend(form);
    form.Button1->SetTag(0);
    form.Button1->SetHint(kHintOpen);
}

void SendCommand()
{
    // After a failed build there is no frame: nothing to send, also for a running timer.
    if (CommandBytes.empty()) return;
    TForm1& form = *Form1;
    LogLine = Kestrion::SendLogLine(CommandBytes);
    form.Memo3->Lines.Add(LogLine);

    const UnicodeString expected = form.Edit2->Text();
    if (!expected.empty()) {
        ExpectedReplyLength = StrToInt(expected);
        if (ExpectedReplyLength == 0) form.Edit2->SetText(u"0");
    } else {
        ExpectedReplyLength = Kestrion::kReceiveBufferSize;
        form.Edit2->SetText(u"8192");
    }
    if (ExpectedReplyLength == 0) {
        if (const auto derived = Kestrion::DerivedReplyLength(CommandBytes)) {
            ExpectedReplyLength = *derived;
        } else {
            // Edit2 changes before the box opens, so that timer ticks during the box do not ask
            // again with a box of their own.
            ExpectedReplyLength = Kestrion::kReceiveBufferSize;
            form.Edit2->SetText(u"8192");
            ShowMessage(Kestrion::kMsgFillExpectedBytes);
        }
    }
    form.OvCommDevice1->WritePackage(CommandBytes.data(), CommandBytes.size());
}

void ReceiveReply()
{
    std::array<std::uint8_t, Kestrion::kReceiveBufferSize> buffer;
    ReceivedCount = Form1->OvCommDevice1->ReadPackage(buffer.data(), Kestrion::ReplyReadSize(ExpectedReplyLength));
    if (ReceivedCount == 0) return;
    CrcValue = Crc16(buffer.data(), ReceivedCount);
    LogLine = Kestrion::ReceiveLogLine(buffer.data(), ReceivedCount, CrcValue);
    Form1->Memo3->Lines.Add(LogLine);
}
