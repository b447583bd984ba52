// The comm device component's events under Qt's event loop, as a GUI program gets them: the
// message pump delivers OnPackage and then OnCommNotify on the GUI thread, from the main loop and
// from the nested loop of a modal message box.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QtTest/QTest>
#include <thread>

#include "comm/OvCommDevice.h"
#include "platform/qt/MessageDialogs.h"
#include "platform/qt/MessagePump.h"
#include "tests/support/DeviceOwner.h"
#include "tests/support/OffscreenQt.h"
#include "tests/support/PtyPair.h"

using Kind = TestSupport::DeviceOwner::Kind;

namespace {

class QtComponentEventsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TestSupport::EnsureOffscreenApplication(); }

    void SetUp() override
    {
        device->fSetPortName(Rtl::FromUtf8(pty.SlavePath()));
        owner.Bind(*device);
        device->fSetPkgType(OrvaneComm32::cptFrameHeadTail);
        device->fSetUsePackage(true);
        device->fSetActive(true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return owner.Summary() == "A C0x38"; })) << owner.Summary();
        owner.Clear();
    }

    // OnPackage with 1 for the frame, then the OnCommNotify of the engine event that completed
    // it, both on this thread.
    void ExpectPackageThenNotifyHere() const
    {
        const auto events = owner.Events();
        ASSERT_GE(events.size(), 2u) << owner.Summary();
        EXPECT_EQ(events[0].What, Kind::Package) << owner.Summary();
        EXPECT_EQ(events[0].NotifyType & OrvaneComm32::EV_RXCHAR, OrvaneComm32::EV_RXCHAR);
        EXPECT_EQ(events[1].What, Kind::CommNotify) << owner.Summary();
        for (const auto& e : events) {
            EXPECT_EQ(e.Thread, std::this_thread::get_id());
            EXPECT_EQ(e.Sender, device);
        }
    }

    bool PackageAndNotifyCame() const { return owner.Events().size() >= 2; }

    QtPlatform::TMessagePump pump;
    TestSupport::PtyPair pty;
    TestSupport::DeviceOwner owner;
    OrvaneComm32::TOvCommDevice* device = new OrvaneComm32::TOvCommDevice(&owner);  // owned by owner
};

}  // namespace

TEST_F(QtComponentEventsTest, MainLoopDeliversPackageThenNotifyOnTheGuiThread)
{
    pty.Send("\xEBqt\xEE");
    ASSERT_TRUE(QTest::qWaitFor([&] { return PackageAndNotifyCame(); }, 10000)) << owner.Summary();
    ExpectPackageThenNotifyHere();
    char payload[8] = {};
    EXPECT_EQ(device->ReadPackage(payload, sizeof payload), 2ul);
    EXPECT_STREQ(payload, "qt");
}

TEST_F(QtComponentEventsTest, ModalBoxsNestedLoopDeliversThem)
{
    bool sentInsideTheBox = false;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (box == nullptr) return;
        if (!sentInsideTheBox) {
            pty.Send("\xEBmodal\xEE");  // once the box runs its own loop
            sentInsideTheBox = true;
            return;
        }
        if (PackageAndNotifyCame()) box->close();
    });
    watch.start();
    QTimer::singleShot(10000, [] {  // a failure, not a wait
        if (QWidget* box = QApplication::activeModalWidget()) box->close();
    });
    QtPlatform::MessageBox(nullptr, u"waiting", u"test", 0);
    watch.stop();
    EXPECT_TRUE(sentInsideTheBox);
    ASSERT_TRUE(PackageAndNotifyCame()) << "not delivered while the box was open: " << owner.Summary();
    ExpectPackageThenNotifyHere();
}
