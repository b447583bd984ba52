#pragma once
// A modal dialog on the system's own controls, made from a form description: EDIT, BUTTON,
// COMBOBOX and STATIC windows (group boxes are BUTTONs) at the form's places in pixels, in the
// form's font. The system's dialog manager runs the modal loop: Tab walks the controls in the
// form's order, Enter presses the default button (or the focused one), Esc and the close box
// cancel.
#include <windows.h>

#include <vector>

#include "comm/dialogs/win32/FormFont.h"
#include "comm/dialogs/win32/FormLayout.h"
#include "platform/rtl/UnicodeString.h"

namespace OrvaneComm32::Win32Forms {

using Rtl::UnicodeString;

class TDialogWindow {
public:
    explicit TDialogWindow(const TFormLayout& form);
    virtual ~TDialogWindow();
    TDialogWindow(const TDialogWindow&) = delete;
    TDialogWindow& operator=(const TDialogWindow&) = delete;

    // Shows the form over the calling thread's active window, which is disabled meanwhile, and
    // returns when it ends: true when it ended with OK.
    bool ShowModal();

protected:
    HWND Handle() const { return Window; }
    // The control made for the form's control at index.
    HWND Control(int index) const { return Controls[static_cast<std::size_t>(index)]; }
    int ClientWidth() const { return Width; }
    // Makes the form wider or narrower; before it shows, from Initialise.
    void SetClientWidth(int width) { Width = width; }
    // A control's place in the form's client area.
    RECT ControlRect(int index) const;
    void MoveControl(int index, const RECT& place);

    void SetCaption(const UnicodeString& text);
    void SetControlText(int index, const UnicodeString& text);
    UnicodeString ControlText(HWND control) const;
    // Sizes a label to its one line of text.
    void FitToText(int index);
    // Gives a label a font in which its text fits in width pixels (FontToFit), then sizes it.
    void FitLabel(int index, int width);
    // The form's font.
    TFontRequest FormFontRequest() const;
    // Gives the control its own font (the dialog deletes it at the end).
    void SetControlFont(int index, const TFontRequest& request);
    // Shows a label's text in the colour.
    void SetTextColour(int index, COLORREF colour);
    // Shows the text as the control's hint while the mouse rests on it.
    void SetHint(int index, const UnicodeString& text);
    void EndModal(bool ok);

    // After the controls are made, before the form shows.
    virtual void Initialise() = 0;
    // A button or a clickable label at index was pressed.
    virtual void Pressed(int index) = 0;
    // Esc or the close box.
    virtual void Cancelled() { EndModal(false); }

private:
    static INT_PTR CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR Respond(UINT message, WPARAM wParam, LPARAM lParam);
    void MakeControls();
    void PlaceWindow() const;
    int IndexOf(HWND control) const;
    int CommandIndex(WORD id) const;
    HBITMAP MakeBitmap(const TFormImage& image) const;

    const TFormLayout& Form;
    int Width;
    HWND Window = nullptr;
    std::vector<HWND> Controls;
    std::vector<COLORREF> TextColours;  // CLR_INVALID: the system's
    std::vector<HGDIOBJ> Owned;  // fonts and pictures deleted with the dialog
    HFONT FormFont = nullptr;
    HWND Hints = nullptr;  // the dialog's tool tip window, made for the first hint
};

}  // namespace OrvaneComm32::Win32Forms
