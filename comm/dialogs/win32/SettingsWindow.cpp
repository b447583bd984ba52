/*
 * Plays the view side of TSettingsDialog on the generated settings form. The dialog logic calls
 * the TSettingsView methods, which turn fields, captions and buttons into the form's control
 * indices through fixed tables and act on the combo boxes, edits and buttons with window messages.
 * Presses, Esc and the close box flow the other way, from TDialogWindow's virtual methods into
 * Logic. Labels whose captions change are refitted so that they end before their field. A
 * file-scope installer object registers RunSettingsDialog during static initialisation.
 */
#include "comm/dialogs/win32/SettingsWindow.h"

#include <algorithm>

#include "comm/dialogs/SettingsDialogInstaller.h"
#include "comm/dialogs/win32/AboutWindow.h"
#include "comm/dialogs/win32/ui_Unit_OvCommDevice_Settings.h"

using Vcl::TComponent;

namespace OrvaneComm32::Win32Forms {

namespace {

namespace Ui = Form_OvCommDevice_Settings;
using F = TSettingsField;
using C = TSettingsCaption;

// The controls that show each caption (the title is the window's own).
constexpr std::pair<TSettingsCaption, int> kCaptionControls[] = {
    {C::PortGroup, Ui::GboxBase}, {C::ModemGroup, Ui::GBoxModem}, {C::BufferGroup, Ui::GBoxBuffer}, {C::About, Ui::BnAbout},
    {C::Default, Ui::BnDefault}, {C::OK, Ui::BnOK}, {C::Cancel, Ui::BnCancel}, {C::Port, Ui::lbPort}, {C::Baud, Ui::lbBaud},
    {C::Parity, Ui::lbCheck}, {C::ByteSize, Ui::lbBits}, {C::StopBits, Ui::lbStops}, {C::FlowControl, Ui::lbFlow},
    {C::AutoAnswer, Ui::lbAAns}, {C::InBufSize, Ui::lbInbs}, {C::OutBufSize, Ui::lbOutbs},
};

// ControlOf searches this table for each settings field's control.
constexpr std::pair<TSettingsField, int> kFieldControls[] = {
    {F::Port, Ui::CbPort}, {F::Baud, Ui::CbSelBaud}, {F::ByteSize, Ui::CbByteSize}, {F::Parity, Ui::CbParity},
    {F::StopBits, Ui::CbStopBits}, {F::FlowControl, Ui::CbFlow}, {F::AutoAnswer, Ui::EditAutoAns},
    {F::InBufSize, Ui::EditInBufSize}, {F::OutBufSize, Ui::EditOutBufSize},
};

const wchar_t* Wide(const UnicodeString& text)
{
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

// Only label captions are refitted when their text changes.
bool IsLabel(int control)
{
    return Ui::kControls[control].Kind == TControlKind::Label;
}

// Every field of a group starts this far from the group's left edge.
constexpr int kFieldIndent = 64;
// LabelRoom looks only at these groups' left edges.
constexpr int kGroups[] = {Ui::GboxBase, Ui::GBoxModem, Ui::GBoxBuffer};

// The room a label has before the field to its right.
int LabelRoom(int label)
{
    // Measures from the rightmost group edge at or left of the label, e.g. a group at 8 and a
    // label at 16 give 8 + 64 - 16 = 56 pixels; a label left of every group measures from 0.
    const int left = Ui::kControls[label].Left;
    int groupLeft = 0;
    for (int group : kGroups) {
        if (Ui::kControls[group].Left <= left) groupLeft = std::max(groupLeft, Ui::kControls[group].Left);
    }
    return groupLeft + kFieldIndent - left;
}

// The component's SettingsDialog, over the thread's active window.
bool RunSettingsDialog(TOvCustomCommDevice* device, TComponent*, bool OpenOnOK)
{
    // The dialog lives on the stack for one showing and returns true only when it ended with OK.
    TSettingsWindow dialog(device, OpenOnOK);
    return dialog.ShowModal();
}

// The library's initialisation and finalisation.
const TSettingsDialogInstaller installer(RunSettingsDialog);

}  // namespace

// The base is built first, so Logic receives a dialog whose form is already set, with this object
// as its view.
TSettingsWindow::TSettingsWindow(TOvCustomCommDevice* CommDevice, bool OpenOnOK)
    : TDialogWindow(Ui::kForm), Logic(*this, CommDevice, OpenOnOK)
{
}

void TSettingsWindow::Initialise()
{
    // Runs after the controls exist and before the form shows, so Logic can fill and arrange them.
    Logic.Show();
}

void TSettingsWindow::Pressed(int index)
{
    // Other indices, such as clickable labels, do nothing.
    switch (index) {
        case Ui::BnOK: Logic.OK(); break;
        case Ui::BnCancel: Logic.Cancel(); break;
        case Ui::BnDefault: Logic.Default(); break;
        case Ui::BnAbout: Logic.About(); break;
        default: break;
    }
}

void TSettingsWindow::Cancelled()
{
    // Esc and the close box take the same path as the Cancel button, rather than the base's direct
    // EndModal(false).
    Logic.Cancel();
}

int TSettingsWindow::ControlOf(TSettingsField field) const
{
    for (const auto& [f, control] : kFieldControls) {
        if (f == field) return control;
    }
    // A field missing from the table falls back to the port list.
    return Ui::CbPort;
}

int TSettingsWindow::ControlOf(TSettingsButton button) const
{
    switch (button) {
        case TSettingsButton::About: return Ui::BnAbout;
        case TSettingsButton::Default: return Ui::BnDefault;
        case TSettingsButton::OK: return Ui::BnOK;
        case TSettingsButton::Cancel: return Ui::BnCancel;
    }
    return Ui::BnOK;
}

void TSettingsWindow::SetCaption(TSettingsCaption which, const UnicodeString& text)
{
    if (which == C::Title) {
        TDialogWindow::SetCaption(text);
        return;
    }
    // Every entry for the caption is updated, not only the first.
    for (const auto& [caption, control] : kCaptionControls) {
        if (caption != which) continue;
        SetControlText(control, text);
        // A longer caption gets a narrower or smaller font so that it still fits before its field.
        if (IsLabel(control)) FitLabel(control, LabelRoom(control));
    }
}

void TSettingsWindow::SetItems(TSettingsField list, const std::vector<UnicodeString>& items)
{
    HWND box = Control(ControlOf(list));
    // Emptying the list also clears its selection, so callers set the index after filling it.
    SendMessageW(box, CB_RESETCONTENT, 0, 0);
    for (const UnicodeString& item : items) SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(item)));
}

int TSettingsWindow::ItemCount(TSettingsField list) const
{
    return static_cast<int>(SendMessageW(Control(ControlOf(list)), CB_GETCOUNT, 0, 0));
}

UnicodeString TSettingsWindow::ItemText(TSettingsField list, int index) const
{
    HWND box = Control(ControlOf(list));
    const LRESULT length = SendMessageW(box, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    // CB_ERR, for an index out of range, gives an empty string.
    if (length == CB_ERR) return {};
    // Room for the terminator that CB_GETLBTEXT writes; it is cut off again below.
    std::u16string text(static_cast<std::size_t>(length) + 1, u'\0');
    SendMessageW(box, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

void TSettingsWindow::SetItemIndex(TSettingsField list, int index)
{
    // An index of -1 clears the selection.
    SendMessageW(Control(ControlOf(list)), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

int TSettingsWindow::ItemIndex(TSettingsField list) const
{
    // Returns CB_ERR (-1) when nothing is selected.
    return static_cast<int>(SendMessageW(Control(ControlOf(list)), CB_GETCURSEL, 0, 0));
}

void TSettingsWindow::SetText(TSettingsField field, const UnicodeString& text)
{
    SetControlText(ControlOf(field), text);
}

UnicodeString TSettingsWindow::Text(TSettingsField field) const
{
    // A drop-down list's window text is its edit line or its selected item.
    return ControlText(Control(ControlOf(field)));
}

void TSettingsWindow::Focus(TSettingsField field)
{
    SetFocus(Control(ControlOf(field)));
}

std::optional<TSettingsField> TSettingsWindow::FocusedField() const
{
    HWND focus = GetFocus();
    for (const auto& [field, control] : kFieldControls) {
        // A drop-down list's edit line is a window of its own inside it.
        HWND window = Control(control);
        // Matches when the focus is on the control itself or inside it.
        if (focus == window || IsChild(window, focus)) return field;
    }
    return std::nullopt;
}

int TSettingsWindow::ClientWidth() const
{
    // Both bases declare ClientWidth; this override answers the view's with the dialog's current
    // width.
    return TDialogWindow::ClientWidth();
}

int TSettingsWindow::ButtonWidth(TSettingsButton button) const
{
    const RECT place = ControlRect(ControlOf(button));
    return place.right - place.left;
}

void TSettingsWindow::MoveButton(TSettingsButton button, int left)
{
    const RECT place = ControlRect(ControlOf(button));
    // Only the left edge moves; the top, width and height stay as they were.
    MoveControl(ControlOf(button), {left, place.top, left + place.right - place.left, place.bottom});
}

void TSettingsWindow::HideButton(TSettingsButton button)
{
    ShowWindow(Control(ControlOf(button)), SW_HIDE);
}

void TSettingsWindow::ShowError(const UnicodeString& text, const UnicodeString& caption)
{
    // Because the dialog owns it, the message box is modal over the dialog.
    MessageBoxW(Handle(), Wide(text), Wide(caption), MB_OK | MB_ICONERROR);
}

void TSettingsWindow::ShowAbout(const UnicodeString& title)
{
    // Runs as a nested modal dialog over the settings window, which is the active window at this
    // point.
    TAboutWindow about(title);
    about.ShowModal();
}

void TSettingsWindow::EndModal(bool ok)
{
    TDialogWindow::EndModal(ok);
}

}  // namespace OrvaneComm32::Win32Forms
