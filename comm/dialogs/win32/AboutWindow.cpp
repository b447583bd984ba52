/*
 * Builds the about box on the system's controls from the form description Ui::kForm, through
 * TDialogWindow. Initialise sets the fonts and link colours and fills each label from
 * AboutContent(Title) and SystemContent. It sizes each label to its text and only then widens the
 * window, because the widening measures the labels. Pressed gets the index of the clicked control:
 * a link opens its address through the shell, and OK ends the modal run.
 */
#include "comm/dialogs/win32/AboutWindow.h"

#include <shellapi.h>

#include <algorithm>

#include "comm/dialogs/AboutTexts.h"
#include "comm/dialogs/win32/ui_Unit_OVComm32_About.h"

namespace OrvaneComm32::Win32Forms {

namespace {

namespace Ui = Form_OVComm32_About;

constexpr int kCaptionPoints = 11;
constexpr COLORREF kLinkColour = RGB(0, 0, 255);
// Room kept right of the texts, and between the owner's rows and OK.
constexpr int kMargin = 8;

void Open(const UnicodeString& address)
{
    // UnicodeString's UTF-16 text is read as wchar_t, which is 16 bits on Windows. The call's
    // result is ignored, so a failed open shows nothing.
    ShellExecuteW(nullptr, L"open", reinterpret_cast<const wchar_t*>(address.c_str()), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace

// Title is kept so that Pressed can rebuild the links' addresses.
TAboutWindow::TAboutWindow(const UnicodeString& Title) : TDialogWindow(Ui::kForm), Title(Title) {}

void TAboutWindow::Initialise()
{
    SetControlFont(Ui::LabelCaption, {Ui::kForm.FontFamily, PointsToPixels(kCaptionPoints)});
    for (int link : {Ui::LabelHomepage, Ui::LabelEmail}) {
        SetControlFont(link, {Ui::kForm.FontFamily, FormFontRequest().Pixels, true});
        SetTextColour(link, kLinkColour);
    }
    const TAboutContent content = AboutContent(Title);
    const TAboutSystem system = SystemContent();
    SetCaption(content.WindowTitle);
    // The pointers refer to content and system, which outlive the loop below.
    const std::pair<int, const UnicodeString*> labels[] = {
        {Ui::LabelCaption, &content.Caption}, {Ui::LabelVersion, &content.Version}, {Ui::LabelCo, &content.Rights},
        {Ui::LabelHomepage, &content.Homepage}, {Ui::LabelEmail, &content.Email}, {Ui::LabelPmtUser, &content.UserPrompt},
        {Ui::LabelPmtOrgn, &content.OrganizationPrompt}, {Ui::LabelOSVer, &system.OsVersion}, {Ui::LabelUser, &system.User},
        {Ui::LabelUserOrg, &system.Organization},
    };
    for (const auto& [label, text] : labels) {
        SetControlText(label, *text);
        FitToText(label);
    }
    SetHint(Ui::LabelHomepage, content.Homepage);
    SetHint(Ui::LabelEmail, content.EmailAddress);
    SetControlText(Ui::BnOK, content.OK);
    FitWidthToTexts();
}

void TAboutWindow::FitWidthToTexts()
{
    // Read before any change, so OK moves from where it was drawn.
    const RECT ok = ControlRect(Ui::BnOK);
    int needed = ClientWidth();
    for (int label : {Ui::LabelCaption, Ui::LabelVersion, Ui::LabelCo, Ui::LabelHomepage, Ui::LabelEmail, Ui::LabelOSVer, Ui::LabelPmtUser, Ui::LabelPmtOrgn})
        needed = std::max<int>(needed, ControlRect(label).right + kMargin);
    // The owner and organisation share their rows with OK.
    for (int label : {Ui::LabelUser, Ui::LabelUserOrg})
        needed = std::max<int>(needed, ControlRect(label).right + kMargin + (ok.right - ok.left) + kMargin);
    const int grow = needed - ClientWidth();
    if (grow <= 0) return;
    SetClientWidth(needed);
    RECT bevel = ControlRect(Ui::Bevel1);
    bevel.right += grow;
    MoveControl(Ui::Bevel1, bevel);
    MoveControl(Ui::BnOK, {ok.left + grow, ok.top, ok.right + grow, ok.bottom});
}

void TAboutWindow::Pressed(int index)
{
    const TAboutContent content = AboutContent(Title);
    if (index == Ui::LabelHomepage) Open(content.Homepage);
    else if (index == Ui::LabelEmail) Open(content.EmailAddress);
    else if (index == Ui::BnOK) EndModal(true);
}

}  // namespace OrvaneComm32::Win32Forms
