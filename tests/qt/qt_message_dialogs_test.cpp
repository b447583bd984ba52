/*
 * Checks that message boxes and shell opens go through handlers that a test installs. Each handler
 * receives the request, and its return value becomes the caller's result. ShowMessage uses the
 * application name as its caption with MB_OK, and ShowException adds an error icon. TearDown
 * clears both handlers, because each one captures a test's locals and must not outlive that test.
 */
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/qt/MessageDialogs.h"
#include "tests/support/OffscreenQt.h"

using namespace QtPlatform;

namespace {

class MessageDialogsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        TestSupport::EnsureOffscreenApplication();
        // ShowMessage's caption is expected to be this name.
        QCoreApplication::setApplicationName("Kestrion");
    }
    void TearDown() override
    {
        SetMessageBoxHandler(nullptr);
        SetShellOpenHandler(nullptr);
    }
};

}  // namespace

TEST_F(MessageDialogsTest, BoxesGoThroughTheHandlerWithTheirCaptionAndFlags)
{
    std::vector<TMessageBoxRequest> shown;
    SetMessageBoxHandler([&](const TMessageBoxRequest& r) {
        shown.push_back(r);
        // Whatever the handler returns is what MessageBox returns to its caller.
        return IDCANCEL;
    });
    EXPECT_EQ(MessageBox(nullptr, u"不能打开串行口", u"串行口设置", MB_ICONERROR), IDCANCEL);
    // This call passes no caption and no flags, so the defaults are checked below.
    ShowMessage(u"目标字串为空或无有效字符！");
    ShowException(u"'x' is not a valid integer value");
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].Caption, u"串行口设置");
    EXPECT_EQ(shown[0].Flags, MB_ICONERROR);
    EXPECT_EQ(shown[1].Text, u"目标字串为空或无有效字符！");
    EXPECT_EQ(shown[1].Caption, u"Kestrion");
    EXPECT_EQ(shown[1].Flags, MB_OK);
    EXPECT_EQ(shown[2].Flags, MB_OK | MB_ICONERROR);
}

TEST_F(MessageDialogsTest, ShellOpenIsRecordedByItsHandler)
{
    std::vector<UnicodeString> opened;
    SetShellOpenHandler([&](const UnicodeString& a) {
        opened.push_back(a);
        // The handler's false is returned by ShellOpen as it stands.
        return false;
    });
    EXPECT_FALSE(ShellOpen(u"mailto:someone@example.org"));
    EXPECT_EQ(opened, std::vector<UnicodeString>{u"mailto:someone@example.org"});
}
