#include "comm/dialogs/Unit_OVComm32_About.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include <QStyle>

#include "comm/internal/ProductSettings.h"
#include "platform/qt/ClickFilter.h"
#include "platform/qt/MessageDialogs.h"
#include "platform/qt/QtText.h"
#include "platform/rtl/SystemInfo.h"

using Rtl::UnicodeString;

namespace OrvaneComm32 {

namespace {

const TMsgTable<12> kAboutTexts = {{
    {u"About ", u"关于 ", u"關於 "},
    {u"...", u"……", u"……"},
    {u"User:", u"用户:", u"用戶:"},
    {u"Orgn:", u"单位:", u"單位:"},
    {u"Version: 1.5.0.1", u"版本: 1.5.0.1", u"版本: 1.5.0.1"},
    {u"" ORVANE_PRODUCT_RIGHTS, u"" ORVANE_PRODUCT_RIGHTS, u"" ORVANE_PRODUCT_RIGHTS},
    {u"" ORVANE_PRODUCT_HOMEPAGE, u"" ORVANE_PRODUCT_HOMEPAGE, u"" ORVANE_PRODUCT_HOMEPAGE},
    {u"" ORVANE_PRODUCT_MAIL, u"" ORVANE_PRODUCT_MAIL, u"" ORVANE_PRODUCT_MAIL},
    {u"mailto:" ORVANE_PRODUCT_MAIL, u"mailto:" ORVANE_PRODUCT_MAIL, u"mailto:" ORVANE_PRODUCT_MAIL},
    {u"OK", u"确定", u"確定"},
    {u"&Settings...", u"设置(&S)...", u"設置(&S)..."},
    {u"&About...", u"关于(&A)...", u"關於(&A)..."},
}};

// Sets a label's text and sizes the label to it.
void SetLabel(QLabel* label, const UnicodeString& text)
{
    label->setText(QtPlatform::ToQString(text));
    label->adjustSize();
}

UnicodeString OsVersionLine(const Rtl::TOsVersion& v)
{
    const std::string name = Rtl::ToUtf8(v.Name), service = Rtl::ToUtf8(v.ServiceText);
    const char* const format = "%s %d.%02d.%04d %s";
    const int length = std::snprintf(nullptr, 0, format, name.c_str(), v.Major, v.Minor, v.Build, service.c_str());
    std::string line(static_cast<size_t>(length), '\0');
    std::snprintf(line.data(), line.size() + 1, format, name.c_str(), v.Major, v.Minor, v.Build, service.c_str());
    return Rtl::FromUtf8(line);
}

}  // namespace

TForm_OVComm32_About::TMsgStrings::TMsgStrings() : TMsgStringsOf<12>(kAboutTexts) {}

TForm_OVComm32_About::TForm_OVComm32_About(QWidget* Owner, const UnicodeString& Title) : TModalForm(Owner)
{
    setupUi(this);
    constexpr int kFormFontPixels = 11;  // Tahoma, 11 pixels high
    QFont formFont = font();
    formFont.setPixelSize(kFormFontPixels);
    setFont(formFont);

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
    QtPlatform::BindClick(LabelHomepage, [this] { LabelHomepageClick(LabelHomepage); });
    QtPlatform::BindClick(LabelEmail, [this] { LabelEmailClick(LabelEmail); });
    connect(BnOK, &QPushButton::clicked, this, [this] { BnOKClick(BnOK); });
    BnOK->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));

    const TMsgStrings msg;
    setWindowTitle(QtPlatform::ToQString(msg.fGetMsg(0) + Title + msg.fGetMsg(1)));
    SetLabel(LabelCaption, Title);
    SetLabel(LabelVersion, msg.fGetMsg(4));
    SetLabel(LabelCo, msg.fGetMsg(5));
    SetLabel(LabelHomepage, msg.fGetMsg(6));
    LabelHomepage->setToolTip(QtPlatform::ToQString(msg.fGetMsg(6)));
    SetLabel(LabelEmail, msg.fGetMsg(7));
    LabelEmail->setToolTip(QtPlatform::ToQString(msg.fGetMsg(8)));
    SetLabel(LabelPmtUser, msg.fGetMsg(2));
    SetLabel(LabelPmtOrgn, msg.fGetMsg(3));
    BnOK->setText(QtPlatform::ToQString(msg.fGetMsg(9)));

    ShowSysInfo();
    FitWidthToTexts();
}

void TForm_OVComm32_About::FitWidthToTexts()
{
    constexpr int margin = 8;
    int needed = width();
    for (QLabel* label : {LabelCaption, LabelVersion, LabelCo, LabelHomepage, LabelEmail, LabelOSVer, LabelPmtUser, LabelPmtOrgn})
        needed = std::max(needed, label->geometry().right() + 1 + margin);
    // The owner and organisation share their rows with OK.
    for (QLabel* label : {LabelUser, LabelUserOrg})
        needed = std::max(needed, label->geometry().right() + 1 + margin + BnOK->width() + margin);
    const int grow = needed - width();
    if (grow <= 0) return;
    setFixedWidth(needed);
    Bevel1->resize(Bevel1->width() + grow, Bevel1->height());
    BnOK->move(BnOK->x() + grow, BnOK->y());
}

void TForm_OVComm32_About::ShowSysInfo()
{
    Rtl::TOsVersion version;  // empty name and 0.00.0000 when the system does not tell
    Rtl::GetOsVersion(version);
    SetLabel(LabelOSVer, OsVersionLine(version));
    SetLabel(LabelUser, Rtl::RegisteredOwner());
    SetLabel(LabelUserOrg, Rtl::RegisteredOrganization());
}

void TForm_OVComm32_About::LabelHomepageClick(QObject*)
{
    QtPlatform::ShellOpen(TMsgStrings().fGetMsg(6));
}

void TForm_OVComm32_About::LabelEmailClick(QObject*)
{
    QtPlatform::ShellOpen(TMsgStrings().fGetMsg(8));
}

void TForm_OVComm32_About::BnOKClick(QObject*)
{
    SetModalResult(QtPlatform::mrOk);
}

}  // namespace OrvaneComm32
