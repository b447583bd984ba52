#pragma once
// The library's about box on the system's controls: the form of Unit_OVComm32_About.ui with
// the texts of AboutContent, the links blue and underlined with their addresses as hints, opened
// by the shell when clicked.
#include "comm/dialogs/win32/DialogWindow.h"

namespace OrvaneComm32::Win32Forms {

class TAboutWindow : public TDialogWindow {
public:
    explicit TAboutWindow(const UnicodeString& Title);

private:
    void Initialise() override;
    void Pressed(int index) override;
    // Widens the box when its texts need more room than it was drawn for, keeping OK at the
    // right edge and the separator across.
    void FitWidthToTexts();

    UnicodeString Title;
};

}  // namespace OrvaneComm32::Win32Forms
