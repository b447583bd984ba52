/*
 * Puts TSettingsDialog's logic on Qt Widgets. The form implements TSettingsView privately, turning
 * each field, caption and button into one of its designer widgets. It forwards each button click
 * to Logic, which then drives the form through that view. Logic is built in the member list before
 * setupUi creates the widgets, so its constructor must not reach the view; Show runs last in the
 * form's constructor. A static installer makes RunSettingsDialog the component's SettingsDialog
 * when the library loads and removes it when the library unloads.
 */
#include "comm/dialogs/Unit_OvCommDevice_Settings.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QStyle>

#include "comm/dialogs/SettingsDialogInstaller.h"
#include "comm/dialogs/Unit_OVComm32_About.h"
#include "platform/qt/Look.h"
#include "platform/qt/MessageDialogs.h"
#include "platform/qt/QtText.h"

using Rtl::UnicodeString;
using Vcl::TComponent;

namespace OrvaneComm32 {

namespace {

constexpr int kFormFontPixels = 11;  // Tahoma, 11 pixels high

// A label sized to its text, in a font in which the text ends before the field to its right.
void FitLabel(QLabel* label)
{
    constexpr int kFieldLeft = 64;  // every field of the form starts here
    // The text may use the room between the label's left edge and the fields: a label at x = 8
    // gets 56 pixels. The font starts from the parent's each time, so setting a caption again does
    // not shrink an already shrunk font further.
    label->setFont(QtPlatform::FontToFit(label->parentWidget()->font(), label->text(), kFieldLeft - label->x()));
    label->adjustSize();
}

// The component's SettingsDialog: the dialog's parent is the owner when the owner is a window.
bool RunSettingsDialog(TOvCustomCommDevice* device, TComponent* Owner, bool OpenOnOK)
{
    // dynamic_cast gives null for an owner that is not a widget, so such an owner gets a dialog
    // without a parent. The form lives on the stack and is gone when this returns.
    TForm_OvCommDevice_Settings dialog(dynamic_cast<QWidget*>(Owner), device, OpenOnOK);
    // Cancel, closing the window or any result other than mrOk gives false.
    return dialog.ShowModal() == QtPlatform::mrOk;
}

// The unit's initialisation and finalisation.
const TSettingsDialogInstaller installer(RunSettingsDialog);

}  // namespace

TForm_OvCommDevice_Settings::TMsgStrings::TMsgStrings() = default;

TForm_OvCommDevice_Settings::TForm_OvCommDevice_Settings(QWidget* Owner, TOvCustomCommDevice* CommDevice, bool OpenOnOK)
    : TModalForm(Owner), Logic(*this, CommDevice, OpenOnOK)
{
    setupUi(this);
    QFont formFont = font();
    formFont.setPixelSize(kFormFontPixels);
    setFont(formFont);
    // Enter in the baud box goes to OK (and so to the next field) also while its text is
    // selected, as it is after Tab or Enter moved into the box: the box's completion would
    // otherwise take that Enter for itself.
    CbSelBaud->installEventFilter(this);
    // Key presses reach the line edit, not the box, while the line edit has the focus, so both are
    // watched.
    CbSelBaud->lineEdit()->installEventFilter(this);
    connect(BnOK, &QPushButton::clicked, this, [this] { BnOKClick(BnOK); });
    connect(BnCancel, &QPushButton::clicked, this, [this] { BnCancelClick(BnCancel); });
    connect(BnDefault, &QPushButton::clicked, this, [this] { BnDefaultClick(BnDefault); });
    connect(BnAbout, &QPushButton::clicked, this, [this] { BnAboutClick(BnAbout); });
    BnOK->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    BnCancel->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    BnDefault->setIcon(style()->standardIcon(QStyle::SP_DialogResetButton));
    BnAbout->setIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation));
    Logic.Show();
}

bool TForm_OvCommDevice_Settings::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == CbSelBaud || watched == CbSelBaud->lineEdit()) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Only the selection is cleared. The event goes on to TModalForm's filter and is not
        // consumed here, so the Enter still reaches the default button.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) CbSelBaud->lineEdit()->deselect();
    }
    return TModalForm::eventFilter(watched, event);
}

bool TForm_OvCommDevice_Settings::MoveCtrlFocus()
{
    return Logic.MoveCtrlFocus();
}

void TForm_OvCommDevice_Settings::BnOKClick(QObject*)
{
    Logic.OK();
}

void TForm_OvCommDevice_Settings::BnCancelClick(QObject*)
{
    Logic.Cancel();
}

void TForm_OvCommDevice_Settings::BnDefaultClick(QObject*)
{
    Logic.Default();
}

void TForm_OvCommDevice_Settings::BnAboutClick(QObject*)
{
    Logic.About();
}

QWidget* TForm_OvCommDevice_Settings::Control(TSettingsField field) const
{
    switch (field) {
        case TSettingsField::AutoAnswer: return EditAutoAns;
        case TSettingsField::InBufSize: return EditInBufSize;
        case TSettingsField::OutBufSize: return EditOutBufSize;
        // Every other field is a drop-down list.
        default: return List(field);
    }
}

QComboBox* TForm_OvCommDevice_Settings::List(TSettingsField field) const
{
    switch (field) {
        case TSettingsField::Baud: return CbSelBaud;
        case TSettingsField::ByteSize: return CbByteSize;
        case TSettingsField::Parity: return CbParity;
        case TSettingsField::StopBits: return CbStopBits;
        case TSettingsField::FlowControl: return CbFlow;
        // Port, and any value not named above, maps to CbPort. Control handles the three edit
        // boxes before List is reached.
        default: return CbPort;
    }
}

QPushButton* TForm_OvCommDevice_Settings::Button(TSettingsButton button) const
{
    switch (button) {
        case TSettingsButton::About: return BnAbout;
        case TSettingsButton::Default: return BnDefault;
        case TSettingsButton::OK: return BnOK;
        case TSettingsButton::Cancel: return BnCancel;
    }
    // Reached only for a value outside the enumeration.
    return BnOK;
}

void TForm_OvCommDevice_Settings::SetCaption(TSettingsCaption which, const UnicodeString& text)
{
    using C = TSettingsCaption;
    const QString caption = QtPlatform::ToQString(text);
    QLabel* label = nullptr;
    switch (which) {
        // The title, the group boxes and the buttons take the text as it is; only the field labels
        // fall through to be resized.
        case C::Title: setWindowTitle(caption); return;
        case C::PortGroup: GboxBase->setTitle(caption); return;
        case C::ModemGroup: GBoxModem->setTitle(caption); return;
        case C::BufferGroup: GBoxBuffer->setTitle(caption); return;
        case C::About: BnAbout->setText(caption); return;
        case C::Default: BnDefault->setText(caption); return;
        case C::OK: BnOK->setText(caption); return;
        case C::Cancel: BnCancel->setText(caption); return;
        case C::Port: label = lbPort; break;
        case C::Baud: label = lbBaud; break;
        case C::Parity: label = lbCheck; break;
        case C::ByteSize: label = lbBits; break;
        case C::StopBits: label = lbStops; break;
        case C::FlowControl: label = lbFlow; break;
        case C::AutoAnswer: label = lbAAns; break;
        case C::InBufSize: label = lbInbs; break;
        case C::OutBufSize: label = lbOutbs; break;
    }
    label->setText(caption);
    FitLabel(label);
}

void TForm_OvCommDevice_Settings::SetItems(TSettingsField list, const std::vector<UnicodeString>& items)
{
    QComboBox* const box = List(list);
    // clear also leaves no item selected, so SetItemIndex must follow SetItems.
    box->clear();
    for (const UnicodeString& item : items) box->addItem(QtPlatform::ToQString(item));
}

int TForm_OvCommDevice_Settings::ItemCount(TSettingsField list) const
{
    return List(list)->count();
}

UnicodeString TForm_OvCommDevice_Settings::ItemText(TSettingsField list, int index) const
{
    return QtPlatform::FromQString(List(list)->itemText(index));
}

void TForm_OvCommDevice_Settings::SetItemIndex(TSettingsField list, int index)
{
    List(list)->setCurrentIndex(index);
}

int TForm_OvCommDevice_Settings::ItemIndex(TSettingsField list) const
{
    return List(list)->currentIndex();
}

void TForm_OvCommDevice_Settings::SetText(TSettingsField field, const UnicodeString& text)
{
    QWidget* const control = Control(field);
    // The three edit boxes are line edits; any other field is a list, whose edit line gets the
    // text.
    if (auto* edit = qobject_cast<QLineEdit*>(control)) edit->setText(QtPlatform::ToQString(text));
    else List(field)->setEditText(QtPlatform::ToQString(text));
}

UnicodeString TForm_OvCommDevice_Settings::Text(TSettingsField field) const
{
    QWidget* const control = Control(field);
    if (auto* edit = qobject_cast<QLineEdit*>(control)) return QtPlatform::FromQString(edit->text());
    // currentText is the edit line's text for an editable box such as the baud list, and the
    // selected item's text otherwise.
    return QtPlatform::FromQString(List(field)->currentText());
}

void TForm_OvCommDevice_Settings::Focus(TSettingsField field)
{
    Control(field)->setFocus(Qt::OtherFocusReason);
}

std::optional<TSettingsField> TForm_OvCommDevice_Settings::FocusedField() const
{
    using F = TSettingsField;
    QWidget* const active = focusWidget();
    // No child of the form holds the focus.
    if (active == nullptr) return std::nullopt;
    for (F field : {F::Port, F::Baud, F::ByteSize, F::Parity, F::StopBits, F::FlowControl, F::AutoAnswer, F::InBufSize, F::OutBufSize}) {
        // The baud box's own edit line counts as the box.
        QWidget* const control = Control(field);
        // A button matches none of the nine controls, so it gives nothing.
        if (active == control || control->isAncestorOf(active)) return field;
    }
    return std::nullopt;
}

int TForm_OvCommDevice_Settings::ClientWidth() const
{
    // In Qt a window's width excludes its frame, so this is the client width.
    return width();
}

int TForm_OvCommDevice_Settings::ButtonWidth(TSettingsButton button) const
{
    return Button(button)->width();
}

void TForm_OvCommDevice_Settings::MoveButton(TSettingsButton button, int left)
{
    QPushButton* const b = Button(button);
    // Only the left edge changes; the button stays on its row.
    b->move(left, b->y());
}

void TForm_OvCommDevice_Settings::HideButton(TSettingsButton button)
{
    Button(button)->hide();
}

void TForm_OvCommDevice_Settings::ShowError(const UnicodeString& text, const UnicodeString& caption)
{
    QtPlatform::MessageBox(this, text, caption, QtPlatform::MB_OK | QtPlatform::MB_ICONERROR);
}

void TForm_OvCommDevice_Settings::ShowAbout(const UnicodeString& title)
{
    // The about box has no parent and runs modally; its result is not used.
    TForm_OVComm32_About about(nullptr, title);
    about.ShowModal();
}

void TForm_OvCommDevice_Settings::EndModal(bool ok)
{
    // mrOk makes RunSettingsDialog return true.
    SetModalResult(ok ? QtPlatform::mrOk : QtPlatform::mrCancel);
}

}  // namespace OrvaneComm32
