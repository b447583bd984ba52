/*
 * Drives the settings dialog through the abstract TSettingsView, so no form code lives here. The
 * constructor snapshots the device's settings. Show fills captions, lists and fields from that
 * snapshot, and OK first walks focus along the Enter order, then checks the entries with
 * CheckSettings and writes them to the device. When writing throws, RestoreOldValues puts the
 * snapshot back and the error is shown; Cancel leaves the device as it was. Texts come from a
 * fresh TSettingsMsgStrings on each use, so they follow the thread's locale.
 */
#include "comm/dialogs/SettingsDialog.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "comm/dialogs/SettingsTexts.h"

using Rtl::Exception;
using Vcl::csDesigning;

namespace OrvaneComm32 {

namespace {

using TDevice = TOvCustomCommDevice;
using F = TSettingsField;
using C = TSettingsCaption;

// The captions and the text table's entries they show.
constexpr std::pair<TSettingsCaption, int> kCaptions[] = {
    {C::Title, 2}, {C::PortGroup, 26}, {C::ModemGroup, 27}, {C::BufferGroup, 28}, {C::About, 24}, {C::Default, 25},
    {C::OK, 0}, {C::Cancel, 1}, {C::Port, 3}, {C::Baud, 4}, {C::Parity, 5}, {C::ByteSize, 6}, {C::StopBits, 7},
    {C::FlowControl, 8}, {C::AutoAnswer, 29}, {C::InBufSize, 30}, {C::OutBufSize, 31},
};
// The title row is the caption of every error box. The parity items take five rows in TParity
// order, the fifth from row 35.
constexpr int kTitleEntry = 2;
constexpr int kParityEntries[] = {9, 10, 11, 12, 35};
constexpr int kFlowEntries[] = {13, 14, 15, 16};

// The fields in the order Enter walks them.
constexpr TSettingsField kEnterOrder[] = {F::Port, F::Baud, F::Parity, F::ByteSize, F::StopBits, F::FlowControl,
                                          F::AutoAnswer, F::InBufSize, F::OutBufSize};

// The flow control list's items, in order.
constexpr TDevice::TFlowControl kFlowItems[] = {TDevice::fcNone, TDevice::fcRtsCts, TDevice::fcXonXoff, TDevice::fcRtsCtsXonXoff};

// At run time OK and Cancel sit this far either side of the form's centre.
constexpr int kRunTimeButtonOffset = 60;

// The default button's values: item indexes and texts.
constexpr int kDefaultBaudItem = 12;  // 115200
constexpr int kDefaultByteSizeItem = 3;  // 8
constexpr long long kDefaultQueueSize = 8192;

// The lowest byte size the byte size list offers.
constexpr int kFirstByteSize = 5;

// The device's flow control is mapped to a list item. fcTranXonXoff has no item of its own and
// shows as Xon/Xoff, so pressing OK without changes writes fcXonXoff back. Any other value shows
// as None.
int FlowItem(TDevice::TFlowControl flow)
{
    switch (flow) {
        case TDevice::fcRtsCts: return 1;
        case TDevice::fcXonXoff:
        case TDevice::fcTranXonXoff: return 2;
        case TDevice::fcRtsCtsXonXoff: return 3;
        default: return 0;
    }
}

// An item index, or no selection when the value lies outside [0, count).
int ItemOrNone(int value, int count)
{
    // Byte size 8 gives 8 - 5 = 3, item 3 of a four-item list; 9 gives 4 and so no selection.
    return value >= 0 && value < count ? value : -1;
}

UnicodeString Number(long long value)
{
    // std::to_string gives ASCII digits, and each one is widened to a char16_t.
    const std::string digits = std::to_string(value);
    return UnicodeString(digits.begin(), digits.end());
}

char16_t FoldAscii(char16_t c)
{
    // Only ASCII letters are folded; every other character must match exactly.
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

bool SameTextAscii(const UnicodeString& a, const UnicodeString& b)
{
    // The four-iterator std::equal also compares lengths, so "COM1" does not match "COM10".
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char16_t x, char16_t y) { return FoldAscii(x) == FoldAscii(y); });
}

// The first item whose text equals the given one (port names compared without regard to case),
// -1 when none does.
int FindItem(const TSettingsView& view, TSettingsField list, const UnicodeString& text, bool ignoreCase)
{
    // The list is scanned from the top, so with duplicate texts the first one wins.
    for (int i = 0; i < view.ItemCount(list); ++i) {
        const UnicodeString item = view.ItemText(list, i);
        if (ignoreCase ? SameTextAscii(item, text) : item == text) return i;
    }
    return -1;
}

template <std::size_t N>
std::vector<UnicodeString> Items(const TSettingsMsgStrings& msg, const int (&entries)[N])
{
    std::vector<UnicodeString> items;
    // The list items come out in the order of the row numbers given.
    for (int entry : entries) items.push_back(msg.fGetMsg(entry));
    return items;
}

}  // namespace

TSettingsDialog::TSettingsDialog(TSettingsView& View, TOvCustomCommDevice* CommDevice, bool OpenOnOK)
    : View(View), CommDevice(CommDevice), OpenOnOK(OpenOnOK)
{
    // The snapshot is taken once, here. ShowValues and RestoreOldValues both read it. The baud is
    // read from the engine and narrowed to 32 bits, and both buffer sizes are narrowed to signed
    // 32 bits.
    WasActive = CommDevice->fGetActive();
    OldPortName = CommDevice->fGetPortName();
    OldBaud = static_cast<std::uint32_t>(CommDevice->Engine()->fGetBaud());
    OldByteSize = CommDevice->fGetByteSize();
    OldParity = CommDevice->fGetParity();
    OldStopBits = CommDevice->fGetStopBits();
    OldFlowControl = CommDevice->fGetFlCtrl();
    OldAutoAnswer = CommDevice->fGetAutAns();
    OldInBufSize = static_cast<std::int32_t>(CommDevice->fGetInBufSize());
    OldOutBufSize = static_cast<std::int32_t>(CommDevice->fGetOutBufSize());
}

void TSettingsDialog::Show()
{
    const TSettingsMsgStrings msg;
    for (const auto& [caption, entry] : kCaptions) View.SetCaption(caption, msg.fGetMsg(entry));
    {
        // The port info lives only in this block, so it is destroyed once its names have been
        // copied.
        const TCommSerialPortInfo ports;
        std::vector<UnicodeString> names;
        for (int i = 0; i < ports.PortList->Count(); ++i) names.push_back((*ports.PortList)[i]);
        View.SetItems(F::Port, names);
    }
    View.SetItems(F::Parity, Items(msg, kParityEntries));
    View.SetItems(F::FlowControl, Items(msg, kFlowEntries));

    // Outside design time, About and Default are hidden and OK and Cancel are spread around the
    // middle. With a client width of 300 and 75-pixel buttons, (300 - 75) / 2 = 112, so OK goes to
    // 52 and Cancel to 172.
    if (!(CommDevice->ComponentState() & csDesigning)) {
        View.HideButton(TSettingsButton::About);
        View.HideButton(TSettingsButton::Default);
        const int centre = View.ClientWidth();
        View.MoveButton(TSettingsButton::OK, (centre - View.ButtonWidth(TSettingsButton::OK)) / 2 - kRunTimeButtonOffset);
        View.MoveButton(TSettingsButton::Cancel, (centre - View.ButtonWidth(TSettingsButton::Cancel)) / 2 + kRunTimeButtonOffset);
    }
    ShowValues();
}

void TSettingsDialog::ShowValues()
{
    constexpr int kParityCount = 5, kStopBitsCount = 3;
    // The port name is matched without regard to ASCII case. The baud text is set after the item
    // index, so a rate the list lacks still shows as its number.
    View.SetItemIndex(F::Port, FindItem(View, F::Port, OldPortName, true));
    View.SetItemIndex(F::Baud, FindItem(View, F::Baud, Number(OldBaud), false));
    View.SetText(F::Baud, Number(OldBaud));
    // The byte size bound comes from the list's own item count, while parity and stop bits use the
    // fixed counts 5 and 3.
    View.SetItemIndex(F::ByteSize, ItemOrNone(OldByteSize - kFirstByteSize, View.ItemCount(F::ByteSize)));
    View.SetItemIndex(F::Parity, ItemOrNone(OldParity, kParityCount));
    View.SetItemIndex(F::StopBits, ItemOrNone(OldStopBits, kStopBitsCount));
    View.SetItemIndex(F::FlowControl, FlowItem(OldFlowControl));
    View.SetText(F::AutoAnswer, Number(OldAutoAnswer));
    View.SetText(F::InBufSize, Number(OldInBufSize));
    View.SetText(F::OutBufSize, Number(OldOutBufSize));
}

bool TSettingsDialog::MoveCtrlFocus()
{
    const std::optional<TSettingsField> active = View.FocusedField();
    // With no field focused, OK goes on to the checks.
    if (!active) return false;
    // The last field lets OK proceed.
    const auto at = std::find(std::begin(kEnterOrder), std::end(kEnterOrder), *active);
    // A field outside the Enter order, or the last one, also lets OK go on.
    if (at == std::end(kEnterOrder) || at + 1 == std::end(kEnterOrder)) return false;
    View.Focus(*(at + 1));
    return true;
}

TSettingsEntry TSettingsDialog::Entry() const
{
    TSettingsEntry e;
    e.PortIndex = View.ItemIndex(F::Port);
    e.PortText = View.Text(F::Port);
    e.BaudText = View.Text(F::Baud);
    e.ByteSizeIndex = View.ItemIndex(F::ByteSize);
    e.ParityIndex = View.ItemIndex(F::Parity);
    e.StopBitsIndex = View.ItemIndex(F::StopBits);
    e.FlowIndex = View.ItemIndex(F::FlowControl);
    e.AutoAnswerText = View.Text(F::AutoAnswer);
    e.InBufSizeText = View.Text(F::InBufSize);
    e.OutBufSizeText = View.Text(F::OutBufSize);
    return e;
}

void TSettingsDialog::OK()
{
    // While focus is on any field but the last, OK only moves focus on.
    if (MoveCtrlFocus()) return;
    const TSettingsMsgStrings msg;
    TSettingsValues values;
    // On the first failing field, focus moves there and its message shows under the dialog title;
    // the device stays untouched.
    if (const auto failure = CheckSettings(Entry(), values)) {
        View.Focus(failure->Field);
        View.ShowError(msg.fGetMsg(failure->Message), msg.fGetMsg(kTitleEntry));
        return;
    }
    try {
        // Setters may throw part way, leaving some new values applied. The restore reapplies the
        // whole snapshot, and focus then goes back to Port.
        WriteBack(values);
    } catch (const Exception& error) {
        RestoreOldValues();
        View.Focus(F::Port);
        View.ShowError(error.Message, msg.fGetMsg(kTitleEntry));
        return;
    }
    // The dialog closes with true only after every setter has succeeded.
    View.EndModal(true);
}

void TSettingsDialog::WriteBack(const TSettingsValues& values)
{
    // Each of the first six closes an open port; the last step opens it again.
    CommDevice->fSetPortName(values.PortName);
    CommDevice->Engine()->fSetBaud(values.Baud);
    CommDevice->fSetParity(static_cast<TDevice::TParity>(values.Parity));
    CommDevice->fSetByteSize(values.ByteSize);
    CommDevice->fSetStopBits(static_cast<TDevice::TStopBits>(values.StopBits));
    // CheckSettings has already limited FlowIndex to 0..3, which matches kFlowItems.
    CommDevice->fSetFlCtrl(kFlowItems[values.FlowIndex]);
    CommDevice->fSetAutAns(values.AutoAnswer);
    CommDevice->fSetInBufSize(values.InBufSize);
    CommDevice->fSetOutBufSize(values.OutBufSize);
    // The port is opened when it was open before or when the dialog was made with OpenOnOK.
    CommDevice->fSetActive(WasActive || OpenOnOK);
}

void TSettingsDialog::RestoreOldValues()
{
    // As far as it gets: a failure here ends the restore and is not shown.
    try {
        CommDevice->fSetPortName(OldPortName);
        CommDevice->Engine()->fSetBaud(OldBaud);
        CommDevice->fSetParity(OldParity);
        CommDevice->fSetByteSize(OldByteSize);
        CommDevice->fSetStopBits(OldStopBits);
        CommDevice->fSetFlCtrl(OldFlowControl);
        CommDevice->fSetAutAns(OldAutoAnswer);
        CommDevice->fSetInBufSize(OldInBufSize);
        CommDevice->fSetOutBufSize(OldOutBufSize);
        // Active comes last, so a port that was open reopens with the restored settings.
        CommDevice->fSetActive(WasActive);
    } catch (...) {
    }
}

void TSettingsDialog::Cancel()
{
    View.EndModal(false);
}

void TSettingsDialog::Default()
{
    // Only the fields change; the device is left alone until OK. The port selection keeps its
    // current value.
    View.SetItemIndex(F::Baud, kDefaultBaudItem);
    View.SetItemIndex(F::Parity, 0);
    View.SetItemIndex(F::ByteSize, kDefaultByteSizeItem);
    View.SetItemIndex(F::StopBits, 0);
    View.SetItemIndex(F::FlowControl, 0);
    View.SetText(F::AutoAnswer, Number(0));
    View.SetText(F::InBufSize, Number(kDefaultQueueSize));
    View.SetText(F::OutBufSize, Number(kDefaultQueueSize));
}

void TSettingsDialog::About()
{
    // The device's class name becomes the about box's title.
    View.ShowAbout(CommDevice->ClassName());
}

}  // namespace OrvaneComm32
