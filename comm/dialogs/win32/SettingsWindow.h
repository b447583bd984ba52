/*
 * Declares the settings dialog's Win32 window. It is a TDialogWindow for the modal loop and a
 * TSettingsView for its Logic member, a TSettingsDialog that drives all behaviour through the view
 * methods.
 */
#pragma once
// The settings dialog on the system's controls: the form of Unit_OvCommDevice_Settings.ui as the
// view of TSettingsDialog, which does everything the dialog does.
#include "comm/dialogs/SettingsDialog.h"
#include "comm/dialogs/win32/DialogWindow.h"

namespace OrvaneComm32::Win32Forms {

// TSettingsView is a private base: outside code sees only ShowModal, while Logic reaches the view
// methods through the reference the constructor passes.
class TSettingsWindow : public TDialogWindow, private TSettingsView {
public:
    // As TSettingsDialog's.
    TSettingsWindow(TOvCustomCommDevice* CommDevice, bool OpenOnOK);

private:
    void Initialise() override;
    void Pressed(int index) override;
    void Cancelled() override;

    int ControlOf(TSettingsField field) const;
    int ControlOf(TSettingsButton button) const;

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

    // Logic is built after both bases and destroyed before them, so the view it holds stays valid
    // for its whole life.
    TSettingsDialog Logic;
};

}  // namespace OrvaneComm32::Win32Forms
