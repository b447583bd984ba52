#include "tool/window/ModbusCommand.h"

#include <algorithm>
#include <array>
#include <system_error>

#include "tool/common/ModbusDecode.h"
#include "tool/common/VersionInfo.h"
#include "tool/window/WindowSettings.h"
#include "comm/PortDescription.h"
#include "comm/TOrvaneComm32.h"
#include "Vcl/Dialogs.h"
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
using Vcl::ShowMessage;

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
constexpr char16_t kMsgSendFailed[] = u"发送失败！";
constexpr char16_t kNoReplyMark[] = u"[无应答]";
constexpr char16_t kOpenedDevice[] = u"已打开：";
// The log's context menu and its save.
const Vcl::TMemo::TSaveAsTexts kLogMenuTexts{u"复制", u"全选", u"另存为…", u"另存为", u"无法保存到 "};
// The boxes kept between runs, by their settings' keys.
constexpr struct {
    const char* Key;
    Vcl::TComboBox* Ui::TForm1::* Box;
} kKeptLists[] = {
    {"port", &Ui::TForm1::ComboBox1},     {"baud", &Ui::TForm1::ComboBox2},     {"parity", &Ui::TForm1::ComboBox3},
    {"databits", &Ui::TForm1::ComboBox4}, {"stopbits", &Ui::TForm1::ComboBox5},
};
constexpr struct {
    const char* Key;
    Vcl::TEdit* Ui::TForm1::* Box;
} kKeptEdits[] = {{"interval", &Ui::TForm1::Edit1}, {"expect", &Ui::TForm1::Edit2}};
constexpr int kNamedPorts = 16;  // COM01 ... COM16 at the start of the port list

// Puts a machine port into the port box at position `at`, with what the machine says about it as
// its hover text.
void InsertMachinePort(Vcl::TComboBox& box, int at, const OrvaneComm32::TCommPortDescription& port)
{
    box.InsertItem(at, port.Name, OrvaneComm32::DescriptionText(port));
}

// The machine's serial ports that COM01 ... COM16 do not already stand for.
void AddMachinePorts(Vcl::TComboBox& box)
{
    const OrvaneComm32::TCommSerialPortInfo info;
    for (int i = 0; i < info.PortList->Count(); ++i) {
        const UnicodeString& name = (*info.PortList)[i];
        const int portNo = OrvaneComm32::TCommSerialPortInfo::PortNo(name);
        if (portNo >= 1 && portNo <= kNamedPorts) continue;
        InsertMachinePort(box, box.Count(), OrvaneComm32::DescribePort(name));
    }
}

// Where a machine port goes among those listed, in the port list's order.
int MachinePortPlace(const Vcl::TComboBox& box, const UnicodeString& name)
{
    int at = kNamedPorts;
    for (; at < box.Count(); ++at) {
        TStringList pair;
        pair.Add(name);
        pair.Add(box.ItemText(at));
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
    const Vcl::TComboBox::TQuietChanges quiet(box);
    const UnicodeString text = box.Text();
    const int listed = box.IndexOf(change.Port.Name);
    if (change.Added && listed < kNamedPorts) {
        InsertMachinePort(box, MachinePortPlace(box, change.Port.Name), change.Port);
    } else if (!change.Added && listed >= kNamedPorts) {
        box.DeleteItem(listed);
    }
    box.SetText(text);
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
    form.Shape1->SetHint(u"");
}

// The indicator's hint names the device opened: the path the port's name led to, then what the
// machine says about it (the device with links followed first).
void ShowPortOpened(TForm1& form)
{
    const UnicodeString opened = Rtl::FromUtf8(form.OvCommDevice1->Engine()->OpenedPath());
    form.Shape1->SetHint(kOpenedDevice + opened + u"\n" + OrvaneComm32::DescriptionText(OrvaneComm32::DescribePort(opened)));
}

// Starts the reply's time-out afresh.
void RestartReplyTimer(TForm1& form)
{
    form.ReplyTimer->SetEnabled(false);
    form.ReplyTimer->SetEnabled(true);
}

void StopWaitingForReply(TForm1& form)
{
    form.AwaitingReply = false;
    form.ReplyTimer->SetEnabled(false);
}

// The settings kept from the last run, into the boxes: a list takes only one of its entries
// (the port list also a name typed in), a number box only a number the settings file allows.
void ApplyKeptSettings(TForm1& form, const Kestrion::TWindowSettings& settings)
{
    for (const auto& kept : kKeptLists) {
        const auto value = settings.find(kept.Key);
        Vcl::TComboBox& box = *(form.*kept.Box);
        if (value == settings.end()) continue;
        const UnicodeString text = Rtl::FromUtf8(value->second);
        if (box.IndexOf(text) >= 0 || kept.Box == &Ui::TForm1::ComboBox1) box.SetText(text);
    }
    for (const auto& kept : kKeptEdits) {
        if (const auto value = settings.find(kept.Key); value != settings.end()) (form.*kept.Box)->SetText(Rtl::FromUtf8(value->second));
    }
    if (const auto request = settings.find("request"); request != settings.end()) form.Memo1->SetText(Rtl::FromUtf8(request->second));
}

Kestrion::TWindowSettings KeptSettings(const TForm1& form)
{
    Kestrion::TWindowSettings settings;
    for (const auto& kept : kKeptLists) settings[kept.Key] = Rtl::ToUtf8((form.*kept.Box)->Text());
    for (const auto& kept : kKeptEdits) {
        const std::string text = Rtl::ToUtf8((form.*kept.Box)->Text());
        if (Kestrion::WindowSettingAccepted(kept.Key, text)) settings[kept.Key] = text;
    }
    settings["request"] = Rtl::ToUtf8(form.Memo1->Text());
    return settings;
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
    ReplyTimer = new Vcl::TTimer(this);
    ReplyTimer->SetEnabled(false);

    methods_.Add("OvCommDevice1Package", TCommNotifyEvent::Bind<&TForm1::OvCommDevice1Package>(this));
    OvCommDevice1 = static_cast<TOvCommDevice*>(Vcl::CreateComponentFromText(kOvCommDevice1Settings, this));
    OvCommDevice1->fSetNotifyGone(true);
    OvCommDevice1->OnDeviceGone = TNotifyEvent::Bind<&TForm1::OvCommDevice1DeviceGone>(this);
    OvCommDevice1->OnCommNotify = TCommNotifyEvent::Bind<&TForm1::OvCommDevice1CommNotify>(this);
    try {
        PortMonitor1 = std::make_unique<OrvaneComm32::TCommPortMonitor>(
            [this](const OrvaneComm32::TCommPortChange& change) { ApplyPortChange(*ComboBox1, change); });
    } catch (const std::system_error&) {
        // The device directory cannot be watched: the list stays as it was made.
    }

    OnCreate = TNotifyEvent::Bind<&TForm1::FormCreate>(this);
    OnClose = TNotifyEvent::Bind<&TForm1::FormClose>(this);
    Memo1->OnExit = TNotifyEvent::Bind<&TForm1::Memo1Exit>(this);
    Memo1->OnDblClick = TNotifyEvent::Bind<&TForm1::Memo1DblClick>(this);
    Memo3->OnDblClick = TNotifyEvent::Bind<&TForm1::Memo3DblClick>(this);
    Memo3->OfferSaveAs(kLogMenuTexts);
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
    ReplyTimer->OnTimer = TNotifyEvent::Bind<&TForm1::ReplyTimerTimer>(this);
}

void TForm1::FormCreate(TObject*)
{
    Memo1->SetText(u"01 01 00 00 00 08 ");
    ApplySendInterval();
    if (const auto kept = Kestrion::LoadWindowSettings(Kestrion::WindowSettingsPath(), stderr)) ApplyKeptSettings(*this, *kept);
}

void TForm1::FormClose(TObject*)
{
    Kestrion::SaveWindowSettings(Kestrion::WindowSettingsPath(), KeptSettings(*this), stderr);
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
    Vcl::ShellOpen(Kestrion::kAlgorithmPageUrl);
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
    // The line carries no request before the one before it is answered or given up.
    if (AwaitingReply) return;
    SendCommand();
}

void TForm1::OvCommDevice1Package(TObject*, int NotifyType)
{
    if (NotifyType == 1) ReceiveReply();
}

void TForm1::OvCommDevice1CommNotify(TObject*, int NotifyType)
{
    if (!AwaitingReply || !(NotifyType & OrvaneComm32::EV_RXCHAR)) return;
    ReplyBegun = true;
    RestartReplyTimer(*this);
}

void TForm1::ReplyTimerTimer(TObject*)
{
    const bool unanswered = AwaitingReply && !ReplyBegun;
    StopWaitingForReply(*this);
    if (unanswered) Memo3->Lines.Add(kNoReplyMark);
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
    // The text ends with a space, for the next digits typed; one that has it stays as it is.
    if (!request.Text().ends_with(u' ')) request.SetText(request.Text() + u" ");
    const auto bytes = Kestrion::RequestBytes(request.Text());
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
                                                                         TOvCustomCommDevice::ptOddParity, TOvCustomCommDevice::ptMarkParity,
                                                                         TOvCustomCommDevice::ptSpaceParity};
            device.fSetParity(kParities[i]);
        }
        if (form.ComboBox4->ItemIndex() >= 0) device.fSetByteSize(StrToInt(form.ComboBox4->Text()));
        if (const int i = form.ComboBox5->ItemIndex(); i >= 0) {
            static constexpr TOvCustomCommDevice::TStopBits kStopBits[] = {TOvCustomCommDevice::sbOneStopBit, TOvCustomCommDevice::sbTwoStopBit};
            device.fSetStopBits(kStopBits[i]);
        }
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
        if (opened) {
            form.Button1->SetHint(kHintClose);
            ShowPortOpened(form);
        }
        return;
    }
    ShowPortClosed(form);
    StopWaitingForReply(form);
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

    const UnicodeString expected = form.Edit2->Text();
    if (!expected.empty()) {
        try {
            ExpectedReplyLength = StrToInt(expected);
        } catch (const Exception&) {
            // Its box is the one refusal: no tick sends (or shows) another behind it.
            StopAutoSend(form);
            throw;
        }
        if (ExpectedReplyLength == 0) form.Edit2->SetText(u"0");
    } else {
        ExpectedReplyLength = Kestrion::kReceiveBufferSize;
        form.Edit2->SetText(u"8192");
    }
    bool askForLength = false;
    if (ExpectedReplyLength == 0) {
        if (const auto derived = Kestrion::DerivedReplyLength(CommandBytes)) {
            ExpectedReplyLength = *derived;
        } else {
            // Edit2 changes before the box opens, so that timer ticks during the box do not ask
            // again with a box of their own.
            ExpectedReplyLength = Kestrion::kReceiveBufferSize;
            form.Edit2->SetText(u"8192");
            askForLength = true;
        }
    }
    if (form.OvCommDevice1->WritePackage(CommandBytes.data(), CommandBytes.size()) == 0) {
        StopAutoSend(form);
        ShowMessage(form.ComboBox1->Text() + kMsgSendFailed);
        return;
    }
    LogLine = Kestrion::SendLogLine(CommandBytes);
    form.Memo3->Lines.Add(LogLine);
    form.SentFrame = CommandBytes;
    form.AwaitingReply = true;
    form.ReplyBegun = false;
    form.ReplyTimer->SetInterval(static_cast<unsigned>(ReplyTimeoutMs(CommandBytes.size(), form.OvCommDevice1->Engine()->fGetBaud())));
    RestartReplyTimer(form);
    if (askForLength) ShowMessage(Kestrion::kMsgFillExpectedBytes);
}

void ReceiveReply()
{
    TForm1& form = *Form1;
    StopWaitingForReply(form);
    std::array<std::uint8_t, Kestrion::kReceiveBufferSize> buffer;
    // The whole package: replies that came too close together for a silence are parted here.
    ReceivedCount = form.OvCommDevice1->ReadPackage(buffer.data(), Kestrion::kReceiveBufferSize);
    if (ReceivedCount == 0) return;
    const std::size_t readSize = Kestrion::ReplyReadSize(ExpectedReplyLength);
    std::optional<std::size_t> replyLength = readSize;
    if (readSize == Kestrion::kReceiveBufferSize) {
        const auto derived = Kestrion::DerivedReplyLength(form.SentFrame);
        replyLength = derived ? std::optional<std::size_t>(*derived) : std::nullopt;
    }
    for (const Kestrion::TReplyPiece& piece : Kestrion::SplitReplies(buffer.data(), ReceivedCount, readSize, replyLength)) {
        const std::uint8_t* reply = buffer.data() + piece.Offset;
        CrcValue = Crc16(reply, piece.Length);
        LogLine = Kestrion::ReceiveLogLine(reply, piece.Length, CrcValue);
        form.Memo3->Lines.Add(LogLine);
        if (const auto exception = Kestrion::ExceptionReading(reply, piece.Length)) form.Memo3->Lines.Add(u"   " + Rtl::FromUtf8(*exception));
    }
}

int ReplyTimeoutMs(std::size_t frameLength, unsigned long baud)
{
    constexpr int kWaitMs = 1000;
    constexpr unsigned long kBitsPerCharacter = 11;  // start, 8 data, parity, stop at the most
    return kWaitMs + static_cast<int>(frameLength * kBitsPerCharacter * 1000 / std::max(baud, 1ul));
}
