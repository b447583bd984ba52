// The design-time package as the designer meets it: loaded with the dynamic loader, registered,
// and its component editor's verbs run on a component in design mode. Dialogs the verbs open are
// answered through the running application, as a user would.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>

#include "comm/OvCommDevice.h"
#include "comm/internal/ProductSettings.h"
#include "comm/dialogs/Unit_OVComm32_About.h"
#include "platform/designer/DesignPackage.h"
#include "platform/designer/DesignRegistry.h"
#include "platform/designer/FormDesigner.h"
#include "platform/vcl/PropInfo.h"
#include "tests/support/OffscreenQt.h"
#include "tests/support/ScopedThreadLocale.h"
#include "tests/support/TempDir.h"

using Vcl::TComponent;
using Vcl::TComponentEditorClass;
using Vcl::csDesigning;

using OrvaneComm32::TOvCommDevice;
using TestSupport::ScopedEnv;
using TestSupport::ScopedThreadLocale;

namespace {

// What a modal window looked like when it came up, and the answer given to it.
struct TSeenDialog {
    std::string ObjectName;
    std::string Title;
    bool AllButtonsVisible = false;
};

class DesignPackageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TestSupport::EnsureOffscreenApplication(); }

    void SetUp() override
    {
        dir.MakeDir("sys");
        // An empty file is enough to stand in the device directory as COM2; the ScopedEnv fields
        // below point the component's sysfs and device lookups at this temporary tree.
        dir.WriteFile("dev/COM2", "");
        // Register returns the number of units it registered; the host program reports the same
        // figure as "Register called in 1 unit(s)".
        ASSERT_EQ(package.Register(), 1);
        // The dynamic_cast yields null if the designer built some other class, so the ASSERT stops
        // the test before any use of device.
        device = dynamic_cast<TOvCommDevice*>(designer.CreateComponent(&TOvCommDevice::StaticClassInfo()));
        ASSERT_NE(device, nullptr);
    }

    // Runs the verb and answers the modal window it opens by pressing the named button; returns
    // what was shown, or nothing when no window came up.
    std::optional<TSeenDialog> RunVerb(TComponent* component, int verb, const char* press)
    {
        // seen is captured by reference, which works only because both timers fire before RunVerb
        // returns: inside the verb's modal loop, or at the processEvents call below.
        std::optional<TSeenDialog> seen;
        // A zero timer fires on the first pass of whatever event loop runs next, which is the
        // modal window's own loop while ExecuteVerb blocks.
        QTimer::singleShot(0, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            // With no modal window the timer fires only in processEvents after the verb has
            // returned, so seen stays empty and the caller sees that no window came up.
            if (dialog == nullptr) return;
            seen = TSeenDialog{dialog->objectName().toStdString(), dialog->windowTitle().toStdString(), true};
            // AllButtonsVisible starts true here and stays true only if no push button in the
            // dialog is hidden.
            for (auto* b : dialog->findChildren<QPushButton*>()) seen->AllButtonsVisible &= !b->isHidden();
            // The button is looked up by object name, for example "BnOK"; if no button has that
            // name, the dialog is closed without an answer.
            if (auto* button = dialog->findChild<QPushButton*>(press)) QTest::mouseClick(button, Qt::LeftButton);
            else dialog->close();
        });
        // Guards the test from hanging on a window that should not have come.
        QTimer::singleShot(0, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->close();
        });
        Designer::GetComponentEditor(component, designer.Interface())->ExecuteVerb(verb);
        // Runs any timers still queued when the verb opened no modal loop, so they cannot fire
        // later in another test.
        QApplication::processEvents();
        return seen;
    }

    // Members are built in declaration order: dir exists before the ScopedEnv fields read its
    // path, and both variables are set before package and designer are constructed.
    TestSupport::TempDir dir;
    ScopedEnv sysfs{"ORVANECOMM_SYSFS_ROOT", dir.Path() + "/sys"};
    ScopedEnv devices{"ORVANECOMM_DEVICE_DIR", dir.Path() + "/dev"};
    Designer::TDesignPackage package{ORVANE_DESIGN_PACKAGE};
    Designer::TFormDesigner designer{u"Form1"};
    TOvCommDevice* device = nullptr;
};

}  // namespace

TEST_F(DesignPackageTest, RegistersOneClassOnThePageOrvane)
{
    const auto entries = Designer::PaletteEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].Page, u"Orvane");
    EXPECT_EQ(entries[0].Class, &TOvCommDevice::StaticClassInfo());
    // Components made by the form designer carry csDesigning.
    EXPECT_TRUE(device->ComponentState() & csDesigning);
    EXPECT_EQ(Rtl::ToUtf8(Designer::GetComponentEditor(device, designer.Interface())->ClassName()), "TOvCommDeviceEditor");
}

TEST_F(DesignPackageTest, PackageRecordDescribesItself)
{
    const Designer::TPackageInfo& info = package.Info();
    EXPECT_STREQ(info.Description, "Orvane CommPort Designtime Library, " ORVANE_PRODUCT_HOMEPAGE);
    EXPECT_TRUE(info.DesignTimeOnly);
    EXPECT_FALSE(info.ImplicitBuild);
    ASSERT_EQ(info.Contains.size(), 2u);
    EXPECT_STREQ(info.Contains[0], "Orvanecommdesign");
    EXPECT_STREQ(info.Contains[1], "Ovcommdesigneditors");
    EXPECT_STREQ(info.FileVersion, "1.5.0.1");
    EXPECT_STREQ(info.ProductName, "Orvane CommPort Component");
    // FileDescription is expected to be the same text as Description, not just equal to it in
    // length.
    EXPECT_STREQ(info.FileDescription, info.Description);
    const Designer::TPackageBitmap* bitmap = info.FindBitmap("TOVCOMMDEVICE");
    ASSERT_NE(bitmap, nullptr);
    int width = 0, height = 0, colours = 0;
    // The first XPM string holds width, height and colour count; sscanf returns 3 only if all
    // three parsed.
    ASSERT_EQ(std::sscanf(bitmap->Xpm[0], "%d %d %d", &width, &height, &colours), 3);
    EXPECT_EQ(width, 24);
    EXPECT_EQ(height, 24);
    EXPECT_LE(colours, 16);
}

TEST_F(DesignPackageTest, TwoVerbsCaptionedByLocale)
{
    // Each locale is scoped to one iteration, and the editor is fetched again inside it, so the
    // captions reflect the locale active at that moment.
    const struct {
        unsigned long lcid;
        const char16_t* settings;
        const char16_t* about;
    } cases[] = {
        {1033, u"&Settings...", u"&About..."},
        {2052, u"设置(&S)...", u"关于(&A)..."},
        {1028, u"設置(&S)...", u"關於(&A)..."},
        {3076, u"&Settings...", u"&About..."},
    };
    for (const auto& c : cases) {
        ScopedThreadLocale locale(c.lcid);
        const auto editor = Designer::GetComponentEditor(device, designer.Interface());
        ASSERT_EQ(editor->GetVerbCount(), 2);
        EXPECT_EQ(editor->GetVerb(0), c.settings) << c.lcid;
        EXPECT_EQ(editor->GetVerb(1), c.about) << c.lcid;
        // An index past the two verbs still gets the About caption, as index 1 does.
        EXPECT_EQ(editor->GetVerb(7), c.about) << c.lcid;
    }
}

TEST_F(DesignPackageTest, SettingsVerbTellsTheDesignerOfAChangeOnlyOnOk)
{
    const auto cancelled = RunVerb(device, 0, "BnCancel");
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(cancelled->ObjectName, "Form_OvCommDevice_Settings");
    EXPECT_TRUE(cancelled->AllButtonsVisible) << "design mode shows About and Default too";
    // Cancelling leaves the designer untouched: no modification is reported.
    EXPECT_EQ(designer.ModifiedCount(), 0);

    device->fSetAutAns(9);
    ASSERT_TRUE(RunVerb(device, 0, "BnOK"));
    EXPECT_EQ(designer.ModifiedCount(), 1);
    EXPECT_FALSE(device->fGetActive()) << "no port is opened at design time";
    // After OK the designer's saved form text carries the changed property as "AutoAnswer = 9".
    EXPECT_NE(designer.SavedText().find("AutoAnswer = 9"), std::string::npos) << designer.SavedText();
    EXPECT_EQ(designer.RefCount(), 0u) << "the verb released its designer reference";
}

TEST_F(DesignPackageTest, DoubleClickOpensTheSettingsDialog)
{
    // Double-clicking runs Edit, which runs the modal dialog itself; closing it is neither OK nor
    // Cancel and reports no change.
    std::optional<std::string> shown;
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        shown = dialog->objectName().toStdString();
        dialog->close();
    });
    Designer::GetComponentEditor(device, designer.Interface())->Edit();
    EXPECT_EQ(shown, "Form_OvCommDevice_Settings");
    EXPECT_EQ(designer.ModifiedCount(), 0);
}

TEST_F(DesignPackageTest, AboutVerbShowsTheAboutBoxForTheComponentsClass)
{
    const auto about = RunVerb(device, 1, "BnOK");
    ASSERT_TRUE(about);
    EXPECT_EQ(about->ObjectName, "Form_OVComm32_About");
    EXPECT_EQ(about->Title, "About TOvCommDevice...");
    EXPECT_EQ(designer.ModifiedCount(), 0);
}

TEST_F(DesignPackageTest, SettingsVerbIgnoresAComponentOfAnotherClass)
{
    TComponent other(nullptr);
    // The editor class is found through the device but then constructed for a plain TComponent, to
    // see how the verbs treat a component that is not a TOvCommDevice.
    const TComponentEditorClass editorClass = Designer::FindComponentEditor(*device);
    ASSERT_NE(editorClass, nullptr);
    const auto editor = editorClass(&other, designer.Interface());
    std::optional<std::string> shown;
    QTimer::singleShot(0, [&] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            shown = dialog->windowTitle().toStdString();
            dialog->close();
        }
    });
    editor->ExecuteVerb(0);
    // Verb 0 opens no modal loop, so the timer only fires here, finds no modal widget and leaves
    // shown empty.
    QApplication::processEvents();
    EXPECT_FALSE(shown) << "verb 0 showed " << shown.value_or("");
    EXPECT_EQ(designer.ModifiedCount(), 0);

    // The about verb makes no type test: it is titled with whatever class it is given.
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        shown = dialog->windowTitle().toStdString();
        dialog->close();
    });
    editor->ExecuteVerb(1);
    EXPECT_EQ(shown, "About TComponent...");
}

TEST(DesignPackageUnloadTest, UnloadingTakesTheRegistrationsAway)
{
    {
        // The package lives only in this scope; destroying it must remove its palette entry again.
        Designer::TDesignPackage package(ORVANE_DESIGN_PACKAGE);
        package.Register();
        EXPECT_EQ(Designer::PaletteEntries().size(), 1u);
    }
    EXPECT_TRUE(Designer::PaletteEntries().empty());
}

// Runs the host program with these arguments before the package; its output and exit status.
std::pair<std::string, int> RunHost(const std::string& arguments)
{
    TestSupport::TempDir dir;
    dir.MakeDir("sys");
    dir.WriteFile("dev/COM2", "");
    const std::string command = "ORVANECOMM_SYSFS_ROOT=" + dir.Path() + "/sys ORVANECOMM_DEVICE_DIR=" + dir.Path() +
                                "/dev QT_QPA_PLATFORM=offscreen " ORVANE_DESIGN_HOST " " + arguments + " " ORVANE_DESIGN_PACKAGE " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return {"popen failed", -1};
    std::string output;
    char buffer[4096];
    while (const size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    // pclose gives the host's wait status; 0 means it exited normally with status 0. -1 with
    // "popen failed" means no process was started.
    return {output, pclose(pipe)};
}

// The host program, as a user runs it: a separate process that loads the package itself.
TEST(DesignHostTest, HostShowsThePaletteAndRunsAVerb)
{
    // The third locale of the verb test is used here, so the captions checked below are the same
    // as in TwoVerbsCaptionedByLocale.
    const auto [output, status] = RunHost("--lcid 2052 --verb 0 --press ok");
    EXPECT_EQ(status, 0) << output;
    for (const char* line : {"Register called in 1 unit(s)", "Palette page \"Orvane\": TOvCommDevice (bitmap TOVCOMMDEVICE: 24x24, ",
                             "editor TOvCommDeviceEditor for OvCommDevice1", "verb 0: 设置(&S)...", "verb 1: 关于(&A)...",
                             "designer told of a change: yes", "object OvCommDevice1: TOvCommDevice"}) {
        EXPECT_NE(output.find(line), std::string::npos) << line << "\n" << output;
    }
}

// The host sets the fonts up as every program does, so its dialogs open as they do in a program:
// the about box, sized to its texts, has the same size in each language.
TEST(DesignHostTest, HostShowsTheDialogsAsAProgramDoes)
{
    TestSupport::EnsureOffscreenApplication();
    for (const unsigned long lcid : {1033ul, 2052ul, 1028ul}) {
        SCOPED_TRACE(lcid);
        std::string expected;
        {
            TestSupport::ScopedThreadLocale scope(lcid);
            // The about form is built here in this process under the same locale; its size becomes
            // the line the host must print. The scope ends before the host runs.
            const OrvaneComm32::TForm_OVComm32_About about(nullptr, u"TOvCommDevice");
            expected = "Dialog Form_OVComm32_About: " + std::to_string(about.width()) + "x" + std::to_string(about.height()) + "\n";
        }
        const auto [output, status] = RunHost("--lcid " + std::to_string(lcid) + " --verb 1 --press ok");
        EXPECT_EQ(status, 0) << output;
        EXPECT_NE(output.find(expected), std::string::npos) << expected << output;
        // The settings dialog is expected at a fixed 393x228 in every locale tried.
        EXPECT_NE(RunHost("--lcid " + std::to_string(lcid) + " --verb 0 --press cancel").first.find("Dialog Form_OvCommDevice_Settings: 393x228\n"),
                  std::string::npos);
    }
}
