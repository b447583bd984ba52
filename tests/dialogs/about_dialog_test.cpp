#include <gtest/gtest.h>

#include <optional>

#include <QTest>
#include <QTimer>

#include "comm/internal/ProductSettings.h"
#include "comm/dialogs/Unit_OVComm32_About.h"
#include "platform/qt/QtText.h"
#include "platform/rtl/SystemInfo.h"
#include "tests/support/OffscreenQt.h"
#include "tests/support/ScopedThreadLocale.h"
#include "tests/support/StandInAccount.h"
#include "tests/support/TempDir.h"

using Rtl::UnicodeString;

using OrvaneComm32::TForm_OVComm32_About;
using QtPlatform::FromQString;
using TestSupport::ScopedAccount;
using TestSupport::ScopedEnv;
using TestSupport::ScopedThreadLocale;

namespace {

class AboutDialogTest : public ::testing::Test {
protected:
    // Creates the single offscreen application once, before any form of the suite is built.
    static void SetUpTestSuite() { TestSupport::EnsureOffscreenApplication(); }
    // Made new for each test; it collects the links passed to the shell and the message boxes
    // shown.
    TestSupport::RecordedDialogs dialogs;
};

// One row per locale id: the texts the form and its message strings are expected to show under
// that locale.
struct LanguageCase {
    unsigned long lcid;
    const char16_t* caption;
    const char16_t* user;
    const char16_t* orgn;
    const char16_t* version;
    const char16_t* ok;
    const char16_t* settingsVerb;
    const char16_t* aboutVerb;
};

// Ids 1033, 0, 3076 and 4100 all get the English texts; 2052 and 1028 each get their own Chinese
// set.
const LanguageCase kLanguages[] = {
    {1033, u"About TOvCommDevice...", u"User:", u"Orgn:", u"Version: 1.5.0.1", u"OK", u"&Settings...", u"&About..."},
    {0, u"About TOvCommDevice...", u"User:", u"Orgn:", u"Version: 1.5.0.1", u"OK", u"&Settings...", u"&About..."},
    {2052, u"关于 TOvCommDevice……", u"用户:", u"单位:", u"版本: 1.5.0.1", u"确定", u"设置(&S)...", u"关于(&A)..."},
    {1028, u"關於 TOvCommDevice……", u"用戶:", u"單位:", u"版本: 1.5.0.1", u"確定", u"設置(&S)...", u"關於(&A)..."},
    {3076, u"About TOvCommDevice...", u"User:", u"Orgn:", u"Version: 1.5.0.1", u"OK", u"&Settings...", u"&About..."},
    {4100, u"About TOvCommDevice...", u"User:", u"Orgn:", u"Version: 1.5.0.1", u"OK", u"&Settings...", u"&About..."},
};

}  // namespace

TEST_F(AboutDialogTest, TextsFollowTheThreadLocale)
{
    for (const auto& c : kLanguages) {
        // Set before the form is built and undone at the end of each pass, so every row builds its
        // form under its own locale.
        ScopedThreadLocale locale(c.lcid);
        TForm_OVComm32_About form(nullptr, u"TOvCommDevice");
        SCOPED_TRACE(c.lcid);
        EXPECT_EQ(FromQString(form.windowTitle()), c.caption);
        // The caption label shows the class name passed to the constructor, unchanged in every
        // locale.
        EXPECT_EQ(FromQString(form.LabelCaption->text()), u"TOvCommDevice");
        EXPECT_EQ(FromQString(form.LabelPmtUser->text()), c.user);
        EXPECT_EQ(FromQString(form.LabelPmtOrgn->text()), c.orgn);
        EXPECT_EQ(FromQString(form.LabelVersion->text()), c.version);
        EXPECT_EQ(FromQString(form.BnOK->text()), c.ok);
        // The u"" prefix makes the concatenation with the narrow macro literal a char16_t literal,
        // which is what the comparison needs.
        EXPECT_EQ(FromQString(form.LabelCo->text()), u"" ORVANE_PRODUCT_RIGHTS);
        EXPECT_EQ(FromQString(form.LabelHomepage->text()), u"" ORVANE_PRODUCT_HOMEPAGE);
        EXPECT_EQ(FromQString(form.LabelHomepage->toolTip()), u"" ORVANE_PRODUCT_HOMEPAGE);
        EXPECT_EQ(FromQString(form.LabelEmail->text()), u"" ORVANE_PRODUCT_MAIL);
        EXPECT_EQ(FromQString(form.LabelEmail->toolTip()), u"mailto:" ORVANE_PRODUCT_MAIL);
        // A default-built message table also follows the thread locale; entries 10 and 11 are the
        // two verb texts.
        const TForm_OVComm32_About::TMsgStrings msg;
        EXPECT_EQ(msg.fGetMsg(10), c.settingsVerb);
        EXPECT_EQ(msg.fGetMsg(11), c.aboutVerb);
    }
}

TEST_F(AboutDialogTest, LabelsAreSizedToTheirTextsAndTheBoxHoldsThem)
{
    ScopedThreadLocale locale(1033);
    // An empty organisation and one too long for a 278-pixel box, so the form must widen to hold
    // the second while keeping its layout rules.
    for (const char* organisation : {"", "A very long organisation name that no box of 278 pixels could hold"}) {
        ScopedEnv org("ORGANIZATION", organisation);
        TForm_OVComm32_About form(nullptr, u"TOvCommDevice");
        SCOPED_TRACE(organisation);
        // The label takes exactly its size hint, so it grows with its text.
        EXPECT_EQ(form.LabelCo->size(), form.LabelCo->sizeHint());
        EXPECT_EQ(form.LabelCo->pos(), QPoint(80, 32));
        EXPECT_EQ(form.LabelCaption->font().pointSize(), 11);
        EXPECT_GE(form.width(), 278);
        // Every label ends within the form's width, whatever the organisation text.
        for (QLabel* label : form.findChildren<QLabel*>()) EXPECT_LE(label->geometry().right(), form.width()) << label->objectName().toStdString();
        EXPECT_GT(form.BnOK->x(), form.LabelUserOrg->geometry().right());
        // The gap is 278 - (195 + 74) = 9 pixels and stays the same when the form grows.
        EXPECT_EQ(form.width() - form.BnOK->geometry().right(), 278 - (195 + 74)) << "OK keeps its distance to the right edge";
        // The bevel is one pixel wider than the form.
        EXPECT_EQ(form.Bevel1->width(), form.width() + 1);
    }
}

TEST_F(AboutDialogTest, LinksOpenThroughTheShell)
{
    TForm_OVComm32_About form(nullptr, u"TOvCommDevice");
    form.show();
    QTest::mouseClick(form.LabelHomepage, Qt::LeftButton);
    QTest::mouseClick(form.LabelEmail, Qt::LeftButton);
    QTest::mouseClick(form.LabelCo, Qt::LeftButton);
    EXPECT_EQ(dialogs.Opened, (std::vector<UnicodeString>{u"" ORVANE_PRODUCT_HOMEPAGE, u"mailto:" ORVANE_PRODUCT_MAIL}));
}

TEST_F(AboutDialogTest, LinkFailureIsSilent)
{
    // The handler reports every open as failed.
    QtPlatform::SetShellOpenHandler([](const UnicodeString&) { return false; });
    TForm_OVComm32_About form(nullptr, u"TOvCommDevice");
    // The click handler is called directly; a failed open shows no message box.
    form.LabelHomepageClick(form.LabelHomepage);
    EXPECT_TRUE(dialogs.Boxes.empty());
}

TEST_F(AboutDialogTest, OkAndEscapeEndTheModalRun)
{
    TForm_OVComm32_About form(nullptr, u"TOvCommDevice");
    // A zero-delay timer fires only once ShowModal's event loop runs, so the click reaches the
    // shown dialog and ends it with mrOk.
    QTimer::singleShot(0, &form, [&] { QTest::mouseClick(form.BnOK, Qt::LeftButton); });
    EXPECT_EQ(form.ShowModal(), QtPlatform::mrOk);
    // The same form is run modally a second time, and Escape ends it with mrCancel.
    QTimer::singleShot(0, &form, [&] { QTest::keyClick(&form, Qt::Key_Escape); });
    EXPECT_EQ(form.ShowModal(), QtPlatform::mrCancel);
}

namespace {

// Points the system root at the directory only while a form is built and its OS line is read; the
// variable is restored when the function returns.
UnicodeString OsLine(TestSupport::TempDir& root)
{
    ScopedEnv env("ORVANECOMM_SYSTEM_ROOT", root.Path());
    TForm_OVComm32_About form(nullptr, u"TOvCommDevice");
    return FromQString(form.LabelOSVer->text());
}

}  // namespace

// The line is the OS type, a space, the kernel version as major.minor.patch with the minor part
// padded to two digits and the patch part to four, a space, and the distribution name. For
// example, "5.15.167-generic" gives 5.15.0167, and "4.9.12345" gives 4.09.12345, since longer
// parts are not cut. The name is PRETTY_NAME with its quotes removed, otherwise NAME, and is empty
// when no file exists. A release that does not parse leaves the type and name empty and gives
// 0.00.0000.
TEST_F(AboutDialogTest, SystemLineKeepsItsFormat)
{
    struct Case {
        const char* release;
        const char* osRelease;  // null: no os-release file
        const char16_t* line;
    } cases[] = {
        {"6.1.0-18-amd64", "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n", u"Linux 6.01.0000 Debian GNU/Linux 12 (bookworm)"},
        {"5.15.167-generic", "PRETTY_NAME=\"Ubuntu 22.04.4 LTS\"\n", u"Linux 5.15.0167 Ubuntu 22.04.4 LTS"},
        {"4.9.12345", "NAME=Alpine\n", u"Linux 4.09.12345 Alpine"},
        {"6.8", nullptr, u"Linux 6.08.0000 "},
        {"garbled", "PRETTY_NAME=x\n", u" 0.00.0000 "},
    };
    for (const auto& c : cases) {
        TestSupport::TempDir root;
        // The files are laid out under the root as they are under the real system root.
        root.WriteFile("proc/sys/kernel/ostype", "Linux\n");
        root.WriteFile("proc/sys/kernel/osrelease", std::string(c.release) + "\n");
        if (c.osRelease != nullptr) root.WriteFile("etc/os-release", c.osRelease);
        EXPECT_EQ(OsLine(root), c.line) << c.release;
    }
    // Without any kernel files the line has the same form as for an unreadable release.
    TestSupport::TempDir empty;  // the version query fails: no kernel files at all
    EXPECT_EQ(OsLine(empty), u" 0.00.0000 ");
}

// The organisation comes from the environment variable in every case, whatever the account entry
// looks like.
TEST_F(AboutDialogTest, OwnerAndOrganisationFillTheirLabels)
{
    ScopedEnv org("ORGANIZATION", "Feldtechnik GmbH");
    // The user is the account's full name (the first part of its comment field), or its login
    // name when it records none.
    const struct {
        const char* what;
        std::optional<ScopedAccount::Entry> account;
        const char16_t* user;
    } cases[] = {
        {"full name and more", ScopedAccount::Entry{"ada", "Ada Lovelace,Room 4,+44 20 7946 0000,,"}, u"Ada Lovelace"},
        {"full name only", ScopedAccount::Entry{"zoe", "Zoë Ångström 张伟"}, u"Zoë Ångström 张伟"},
        {"no comment", ScopedAccount::Entry{"ada", ""}, u"ada"},
        {"comment without a name", ScopedAccount::Entry{"ada", ",Room 4"}, u"ada"},
        {"no entry", std::nullopt, u""},
    };
    for (const auto& c : cases) {
        // With nullopt, the account lookup finds no entry, and the user label stays empty.
        ScopedAccount account(c.account);
        TForm_OVComm32_About form(nullptr, u"TOvCommDevice");
        EXPECT_EQ(FromQString(form.LabelUser->text()), c.user) << c.what;
        EXPECT_EQ(FromQString(form.LabelUserOrg->text()), u"Feldtechnik GmbH") << c.what;
    }
}
