/*
 * Builds the Qt about box from its designer form. It sets the fonts, makes both link labels blue,
 * underlined and clickable, and fills every label from AboutContent(Title) and SystemContent. Each
 * label is sized to its text as it is set, and the widening runs last because it measures those
 * sizes. Clicking a link opens its address through the shell; OK ends the modal run with mrOk.
 */
#include "comm/dialogs/Unit_OVComm32_About.h"

#include <algorithm>

#include <QStyle>

#include "platform/qt/ClickFilter.h"
#include "platform/qt/MessageDialogs.h"
#include "platform/qt/QtText.h"

using Rtl::UnicodeString;

namespace OrvaneComm32 {

namespace {

// Sets a label's text and sizes the label to it.
void SetLabel(QLabel* label, const UnicodeString& text)
{
    label->setText(QtPlatform::ToQString(text));
    // FitWidthToTexts reads the label's geometry, so the label must match its text.
    label->adjustSize();
}

}  // namespace

TForm_OVComm32_About::TMsgStrings::TMsgStrings() = default;

TForm_OVComm32_About::TForm_OVComm32_About(QWidget* Owner, const UnicodeString& Title) : TModalForm(Owner)
{
    setupUi(this);
    // A pixel size does not scale with the screen's DPI, as a point size would.
    constexpr int kFormFontPixels = 11;  // Tahoma, 11 pixels high
    QFont formFont = font();
    formFont.setPixelSize(kFormFontPixels);
    setFont(formFont);

    // Copied after setFont, so the caption keeps the form's family; setPointSize replaces the
    // 11-pixel size.
    QFont captionFont = font();
    captionFont.setPointSize(11);
    LabelCaption->setFont(captionFont);

    for (QLabel* link : {LabelHomepage, LabelEmail}) {
        QPalette palette = link->palette();
        palette.setColor(QPalette::WindowText, QColor(0, 0, 255));
        link->setPalette(palette);
        QFont linkFont = link->font();
        linkFont.setUnderline(true);
        link->setFont(linkFont);
    }
    // QLabel has no click signal, so BindClick supplies one.
    QtPlatform::BindClick(LabelHomepage, [this] { LabelHomepageClick(LabelHomepage); });
    QtPlatform::BindClick(LabelEmail, [this] { LabelEmailClick(LabelEmail); });
    connect(BnOK, &QPushButton::clicked, this, [this] { BnOKClick(BnOK); });
    BnOK->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));

    const TAboutContent content = AboutContent(Title);
    setWindowTitle(QtPlatform::ToQString(content.WindowTitle));
    SetLabel(LabelCaption, content.Caption);
    SetLabel(LabelVersion, content.Version);
    SetLabel(LabelCo, content.Rights);
    SetLabel(LabelHomepage, content.Homepage);
    LabelHomepage->setToolTip(QtPlatform::ToQString(content.Homepage));
    SetLabel(LabelEmail, content.Email);
    LabelEmail->setToolTip(QtPlatform::ToQString(content.EmailAddress));
    SetLabel(LabelPmtUser, content.UserPrompt);
    SetLabel(LabelPmtOrgn, content.OrganizationPrompt);
    BnOK->setText(QtPlatform::ToQString(content.OK));

    ShowSysInfo();
    FitWidthToTexts();
}

void TForm_OVComm32_About::FitWidthToTexts()
{
    constexpr int margin = 8;
    // Starting from the current width means the box only ever grows. right() is the last pixel
    // column, hence the + 1: a label at x = 8 that is 392 wide ends at 399 and needs 408.
    int needed = width();
    for (QLabel* label : {LabelCaption, LabelVersion, LabelCo, LabelHomepage, LabelEmail, LabelOSVer, LabelPmtUser, LabelPmtOrgn})
        needed = std::max(needed, label->geometry().right() + 1 + margin);
    // The owner and organisation share their rows with OK.
    for (QLabel* label : {LabelUser, LabelUserOrg})
        needed = std::max(needed, label->geometry().right() + 1 + margin + BnOK->width() + margin);
    const int grow = needed - width();
    if (grow <= 0) return;
    // If the box was 400 wide, grow is 8: the width is fixed at 408, the separator lengthens by 8
    // and OK moves 8 to the right.
    setFixedWidth(needed);
    Bevel1->resize(Bevel1->width() + grow, Bevel1->height());
    BnOK->move(BnOK->x() + grow, BnOK->y());
}

void TForm_OVComm32_About::ShowSysInfo()
{
    const TAboutSystem system = SystemContent();
    SetLabel(LabelOSVer, system.OsVersion);
    SetLabel(LabelUser, system.User);
    SetLabel(LabelUserOrg, system.Organization);
}

void TForm_OVComm32_About::LabelHomepageClick(QObject*)
{
    // Passes an empty title and uses only the Homepage field.
    QtPlatform::ShellOpen(AboutContent(u"").Homepage);
}

void TForm_OVComm32_About::LabelEmailClick(QObject*)
{
    QtPlatform::ShellOpen(AboutContent(u"").EmailAddress);
}

void TForm_OVComm32_About::BnOKClick(QObject*)
{
    SetModalResult(QtPlatform::mrOk);
}

}  // namespace OrvaneComm32
