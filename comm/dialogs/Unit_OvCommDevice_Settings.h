#pragma once
// The settings dialog of a comm device component on Qt Widgets: port, baud rate, parity, data
// bits, stop bits, flow control, rings before auto answer and the queue sizes. What it does is
// TSettingsDialog's (comm/dialogs/SettingsDialog.h); this form is its view.
//
// The dialogs library installs this dialog as the component's SettingsDialog when it is loaded.
#include "comm/OvCommDevice.h"
#include "comm/dialogs/SettingsDialog.h"
#include "comm/dialogs/SettingsTexts.h"
#include "platform/qt/ModalForm.h"
#include "platform/rtl/Export.h"
#include "ui_Unit_OvCommDevice_Settings.h"

namespace OrvaneComm32 {

class ORVANE_EXPORT TForm_OvCommDevice_Settings : public QtPlatform::TModalForm,
                                                  public Ui::Form_OvCommDevice_Settings,
                                                  private TSettingsView {
    Q_OBJECT
public:
    // Captions, list items and messages in the language of the calling thread.
    class TMsgStrings : public TSettingsMsgStrings {
    public:
        TMsgStrings();
    };

    // Owner is the parent window (may be null); CommDevice must not be null. OpenOnOK: open the
    // port after OK even when it was closed.
    TForm_OvCommDevice_Settings(QWidget* Owner, TOvCustomCommDevice* CommDevice, bool OpenOnOK);

    void BnOKClick(QObject* Sender);
    void BnCancelClick(QObject* Sender);
    void BnDefaultClick(QObject* Sender);
    void BnAboutClick(QObject* Sender);

    // Enter in a field runs OK through the default button: this moves on to the next field
    // instead and returns true; from the last field or a button it returns false.
    bool MoveCtrlFocus();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* Control(TSettingsField field) const;
    QComboBox* List(TSettingsField field) const;
    QPushButton* Button(TSettingsButton button) const;

    // TSettingsView
    void SetCaption(TSettingsCaption which, const UnicodeString& text) override;
    void SetItems(TSettingsField list, const std::vector<UnicodeString>& items) override;
    int ItemCount(TSettingsField list) const override;
    UnicodeString ItemText(TSettingsField list, int index) const override;
    void SetItemIndex(TSettingsField list, int index) override;
    int ItemIndex(TSettingsField list) const override;
    void SetText(TSettingsField field, const UnicodeString& text) override;
    UnicodeString Text(TSettingsField field) const override;
    void Focus(TSettingsField field) override;
    std::optional<TSettingsField> FocusedField() const override;
    int ClientWidth() const override;
    int ButtonWidth(TSettingsButton button) const override;
    void MoveButton(TSettingsButton button, int left) override;
    void HideButton(TSettingsButton button) override;
    void ShowError(const UnicodeString& text, const UnicodeString& caption) override;
    void ShowAbout(const UnicodeString& title) override;
    void EndModal(bool ok) override;

    TSettingsDialog Logic;
};

}  // namespace OrvaneComm32
