/*
 * Checks Vcl::Fire. An exception from an event handler is shown as an error box through the
 * message box handler. A further error raised while that box is open still calls the handler, but
 * it shows no second box. An empty event calls nothing.
 */
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/qt/MessageDialogs.h"
#include "platform/qt/VclEvents.h"
#include "platform/rtl/Closure.h"
#include "platform/rtl/TObject.h"
#include "tests/support/OffscreenQt.h"

using Rtl::Exception;
using Rtl::TNotifyEvent;
using Rtl::TObject;
using Rtl::UnicodeString;

namespace {

struct Thrower {
    int calls = 0;
    void Fail(TObject*)
    {
        ++calls;
        // The text ends in the call number, so the first call raises "failed 1". The digit
        // arithmetic holds for calls 1 to 9.
        throw Exception(u"failed " + UnicodeString(1, char16_t(u'0' + calls)));
    }
};

class VclEventsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TestSupport::EnsureOffscreenApplication(); }
    void TearDown() override { QtPlatform::SetMessageBoxHandler(nullptr); }
};

}  // namespace

TEST_F(VclEventsTest, HandlerErrorsGoToTheErrorDisplayOneBoxAtATime)
{
    Thrower thrower;
    const auto handler = TNotifyEvent::Bind<&Thrower::Fail>(&thrower);
    std::vector<UnicodeString> shown;
    QtPlatform::SetMessageBoxHandler([&](const QtPlatform::TMessageBoxRequest& r) {
        shown.push_back(r.Text);
        EXPECT_EQ(r.Flags, QtPlatform::MB_OK | QtPlatform::MB_ICONERROR);
        // Errors raised while this box is open are not stacked on it.
        Vcl::Fire(handler, static_cast<TObject*>(nullptr));
        return QtPlatform::IDOK;
    });
    Vcl::Fire(handler, static_cast<TObject*>(nullptr));
    // Two calls, the outer one and the one nested in the box.
    EXPECT_EQ(thrower.calls, 2);
    EXPECT_EQ(shown, std::vector<UnicodeString>{u"failed 1"});
    // Once it is closed the next error has its box again.
    Vcl::Fire(handler, static_cast<TObject*>(nullptr));
    EXPECT_EQ(shown.size(), 2u);
    // The number is 3 because the second error was counted but never shown.
    EXPECT_EQ(shown.back(), u"failed 3");
}

TEST_F(VclEventsTest, AnEmptyEventCallsNothing)
{
    std::vector<UnicodeString> shown;
    QtPlatform::SetMessageBoxHandler([&](const QtPlatform::TMessageBoxRequest& r) {
        shown.push_back(r.Text);
        return QtPlatform::IDOK;
    });
    Vcl::Fire(TNotifyEvent(), static_cast<TObject*>(nullptr));
    EXPECT_TRUE(shown.empty());
}
