#pragma once
// The settings dialog's controls as its logic reaches them, whatever binding draws them. The
// nine fields are named by TSettingsField; Port, Baud, ByteSize, Parity, StopBits and
// FlowControl are drop-down lists (Baud with an edit line), the other three edit boxes.
#include <optional>
#include <vector>

#include "comm/dialogs/SettingsChecks.h"

namespace OrvaneComm32 {

// The texts the form's controls carry.
enum class TSettingsCaption {
    Title, PortGroup, ModemGroup, BufferGroup, About, Default, OK, Cancel,
    Port, Baud, Parity, ByteSize, StopBits, FlowControl, AutoAnswer, InBufSize, OutBufSize,
};

enum class TSettingsButton { About, Default, OK, Cancel };

class TSettingsView {
public:
    virtual ~TSettingsView() = default;

    // Gives the window or a control its text; a label is then sized to it.
    virtual void SetCaption(TSettingsCaption which, const UnicodeString& text) = 0;
    // Replaces a drop-down list's items.
    virtual void SetItems(TSettingsField list, const std::vector<UnicodeString>& items) = 0;
    virtual int ItemCount(TSettingsField list) const = 0;
    // Index must lie in [0, ItemCount).
    virtual UnicodeString ItemText(TSettingsField list, int index) const = 0;
    // Selects an item, or none with -1; a list with an edit line shows the item's text there.
    virtual void SetItemIndex(TSettingsField list, int index) = 0;
    // The selected item, -1 for none.
    virtual int ItemIndex(TSettingsField list) const = 0;
    // Sets an edit box's text or a list's edit line.
    virtual void SetText(TSettingsField field, const UnicodeString& text) = 0;
    // An edit box's text, a list's edit line, or the selected item's text of a list without one.
    virtual UnicodeString Text(TSettingsField field) const = 0;
    virtual void Focus(TSettingsField field) = 0;
    // The field that holds the keyboard focus (a list's edit line counts as the list); nothing
    // when the focus is on a button or outside the form.
    virtual std::optional<TSettingsField> FocusedField() const = 0;

    // The form's client width and a button's width and left edge, in pixels.
    virtual int ClientWidth() const = 0;
    virtual int ButtonWidth(TSettingsButton button) const = 0;
    virtual void MoveButton(TSettingsButton button, int left) = 0;
    virtual void HideButton(TSettingsButton button) = 0;

    // A modal error box over the form, with its OK button only.
    virtual void ShowError(const UnicodeString& text, const UnicodeString& caption) = 0;
    // The library's about box, opened for the title.
    virtual void ShowAbout(const UnicodeString& title) = 0;
    // Ends the form's modal run with OK or Cancel.
    virtual void EndModal(bool ok) = 0;
};

}  // namespace OrvaneComm32
