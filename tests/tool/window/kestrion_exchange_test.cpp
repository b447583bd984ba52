// Kestrion's request and reply exchange through the window's real handlers (clicks, focus
// changes, timer ticks, list changes), with COM1 on a pseudo-terminal pair whose far end the test
// plays as the slave.
#include <QLineEdit>
#include <filesystem>
#include <functional>

#include "tests/support/KestrionWindow.h"

using OrvaneComm32::TOvCustomCommDevice;
using TestSupport::KestrionWindowTest;

namespace {

class KestrionExchangeTest : public KestrionWindowTest {
protected:
    // Builds the frame from the request and opens COM1 with it, as Button1 does.
    void OpenWith(const std::string& request)
    {
        EnterRequest(request);
        Click(form_->Button1);
        ASSERT_EQ(form_->Button1->Tag(), 1) << testing::PrintToString(boxes_);
    }

    // Opens COM1 with a read of one register and starts the automatic send at that period.
    void StartSendingEvery(const char* periodMs)
    {
        form_->Edit1->setText(periodMs);
        OpenWith("01 03 00 00 00 01");
        Click(form_->Button3);
    }
};

}  // namespace

TEST_F(KestrionExchangeTest, PortButtonOpensAndClosesWithItsState)
{
    Click(form_->Button1);
    EXPECT_EQ(Rtl::ToUtf8(form_->Button1->Caption()), "关闭");
    EXPECT_EQ(Rtl::ToUtf8(form_->Button1->Hint()), "点击关闭串口");
    EXPECT_EQ(form_->Button1->Tag(), 1);
    EXPECT_EQ(form_->Shape1->Brush.Color(), Vcl::RGB(0, 255, 0));
    TOvCustomCommDevice& device = *form_->OvCommDevice1;
    EXPECT_TRUE(device.fGetActive());
    EXPECT_EQ(device.fGetPortName(), u"COM1");
    EXPECT_EQ(device.fGetBaud(), TOvCustomCommDevice::br9600);
    EXPECT_EQ(device.fGetByteSize(), 8);
    EXPECT_EQ(device.fGetParity(), TOvCustomCommDevice::ptNoParity);
    EXPECT_EQ(device.fGetPkgSz(), 8192);
    EXPECT_EQ(device.fGetPkgType(), OrvaneComm32::cptFrameTimeout);
    EXPECT_EQ(device.fGetPkgInterval(), 50);
    EXPECT_TRUE(device.UsePackage());

    Click(form_->Button1);
    EXPECT_EQ(Rtl::ToUtf8(form_->Button1->Caption()), "打开");
    EXPECT_EQ(Rtl::ToUtf8(form_->Button1->Hint()), "点击打开串口");
    EXPECT_EQ(form_->Button1->Tag(), 0);
    EXPECT_EQ(form_->Shape1->Brush.Color(), Vcl::clRed);
    EXPECT_FALSE(device.fGetActive());
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(KestrionExchangeTest, PortThatDoesNotOpenIsReportedByItsListText)
{
    form_->ComboBox1->setCurrentIndex(4);  // COM05: a plain file of the device directory, no terminal
    Click(form_->Button1);
    EXPECT_EQ(boxes_, std::vector<std::string>{"COM05开启失败！"});
    EXPECT_EQ(Rtl::ToUtf8(form_->Button1->Caption()), "打开");
    EXPECT_EQ(Rtl::ToUtf8(form_->Button1->Hint()), "点击打开串口");
    EXPECT_EQ(form_->Button1->Tag(), 0);
    EXPECT_EQ(form_->Shape1->Brush.Color(), Vcl::clRed);
    EXPECT_FALSE(form_->OvCommDevice1->fGetActive());
}

// A send asked for while the port cannot open: the one failure box, nothing sent or logged, and
// neither the port-open nor the automatic-send flag set.
TEST_F(KestrionExchangeTest, SendButtonsOnAPortThatDoesNotOpenShowOneBoxAndSendNothing)
{
    for (QWidget* button : {static_cast<QWidget*>(form_->Button2), static_cast<QWidget*>(form_->Button3)}) {
        SCOPED_TRACE(button->objectName().toStdString());
        boxes_.clear();
        EnterRequest("01 03 00 00 00 01");
        form_->ComboBox1->setCurrentIndex(4);  // COM05: no terminal
        Click(button);
        EXPECT_EQ(boxes_, std::vector<std::string>{"COM05开启失败！"});
        EXPECT_TRUE(Log().empty());
        EXPECT_EQ(form_->Button1->Tag(), 0);
        EXPECT_EQ(form_->Button3->Tag(), 0);
        EXPECT_EQ(Rtl::ToUtf8(form_->Button3->Caption()), "自动发送");
        EXPECT_FALSE(form_->Timer1->Enabled());
        EXPECT_FALSE(form_->OvCommDevice1->fGetActive());
    }
}

// A reply that comes while a message box is open is read and logged inside the box's loop.
TEST_F(KestrionExchangeTest, ReplyArrivingWhileABoxIsOpenIsLoggedThere)
{
    form_->Edit2->setText("0");
    OpenWith("01 03 00 00 00 01");
    Click(form_->Button2);
    EXPECT_EQ(FarEndReceives(8), "01 03 00 00 00 01 84 0A ");
    FarEndSends("01 03 02 00 2A 39 9B");
    ASSERT_TRUE(WaitForLog(2));

    form_->Edit2->setText("abc");  // the next send shows the conversion error, sending nothing
    bool loggedInsideTheBox = false;
    duringBox_ = [&] {
        FarEndSends("01 03 02 00 2B F8 5B");
        loggedInsideTheBox = WaitForLog(3);
    };
    Click(form_->Button2);
    EXPECT_TRUE(loggedInsideTheBox);
    EXPECT_EQ(boxes_, std::vector<std::string>{"'abc' is not a valid integer value"});
    EXPECT_EQ(Log(), (std::vector<std::string>{"TX:01 03 00 00 00 01 84 0A ", "RX:01 03 02 00 2A 39 9B ", "RX:01 03 02 00 2B F8 5B "}));
}

TEST_F(KestrionExchangeTest, DefaultRequestDerivesSixBytesAndLogsTheReply)
{
    form_->Edit2->setText("0");
    Click(form_->Button2);  // leaving Memo1 builds the frame; the click opens COM1 and sends
    EXPECT_EQ(FarEndReceives(8), "01 01 00 00 00 08 3D CC ");
    EXPECT_EQ(ExpectedReplyLength, 6);
    FarEndSends("01 01 01 00 51 88");
    ASSERT_TRUE(WaitForLog(2));
    EXPECT_EQ(Log(), (std::vector<std::string>{"TX:01 01 00 00 00 08 3D CC ", "RX:01 01 01 00 51 88 "}));
    EXPECT_EQ(CrcValue, 0);
    EXPECT_EQ(ReceivedCount, 6u);
    EXPECT_TRUE(boxes_.empty());
    // The picture of a working exchange that docs/TOOLS.md shows.
    EXPECT_TRUE(form_->grab().save(KESTRION_SCREENSHOT_DIR "/kestrion-exchange.png"));
}

TEST_F(KestrionExchangeTest, RepliesAreTakenAsTheBytesToReceiveSay)
{
    struct Case {
        const char* request;
        const char* edit2;
        const char* reply;
        const char* logged;
        const char* edit2After;
        int expected;
        std::vector<std::string> boxes;
    } cases[] = {
        // An exception reply is shorter than the derived 7 bytes: shown whole, and it checks.
        {"01 03 00 00 00 01", "0", "01 83 02 C0 F1", "RX:01 83 02 C0 F1 ", "0", 7, {}},
        // A reply cut to the number given fails its check.
        {"01 01 00 00 00 08", "4", "01 01 01 00 51 88", "RX:01 01 01 00 [数据校验失败]", "4", 4, {}},
        {"01 01 00 00 00 08", "8192", "01 01 01 00 51 89", "RX:01 01 01 00 51 89 [数据校验失败]", "8192", 8192, {}},
        {"01 06 00 01 00 03", "00", "01 06 00 01 00 03 98 0B", "RX:01 06 00 01 00 03 98 0B ", "0", 8, {}},
        {"01 03 00 00 00 01", "", "01 03 02 00 2A 39 9B", "RX:01 03 02 00 2A 39 9B ", "8192", 8192, {}},
        // A function the tool does not know: it asks for the number and takes the whole reply.
        {"01 07", "0", "01 07 6D E3 DD", "RX:01 07 6D E3 DD ", "8192", 8192, {"建议填写预计接收的字节数！"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request + std::string(" / ") + c.edit2);
        boxes_.clear();
        form_->Memo3->SetText(u"");
        EnterRequest(c.request);
        form_->Edit2->setText(c.edit2);
        Click(form_->Button2);
        const std::size_t frameLength = CommandBytes.size();
        EXPECT_EQ(FarEndReceives(frameLength), Rtl::ToUtf8(form_->Memo2->Text()));
        EXPECT_EQ(ExpectedReplyLength, c.expected);
        EXPECT_EQ(form_->Edit2->text().toStdString(), c.edit2After);
        FarEndSends(c.reply);
        ASSERT_TRUE(WaitForLog(2));
        EXPECT_EQ(Log()[1], c.logged);
        EXPECT_EQ(boxes_, c.boxes);
    }
}

TEST_F(KestrionExchangeTest, PackageBeforeAnySendIsShownWholeAndTakenOut)
{
    OpenWith("01 01 00 00 00 08");
    ASSERT_EQ(ExpectedReplyLength, 0);
    FarEndSends("01 01 01 00 51 88");
    ASSERT_TRUE(WaitForLog(1));
    EXPECT_EQ(Log()[0], "RX:01 01 01 00 51 88 ");
    // The next package is the next one, not the first one again.
    FarEndSends("01 02");
    ASSERT_TRUE(WaitForLog(2));
    EXPECT_EQ(Log()[1], "RX:01 02 [数据校验失败]");
}

TEST_F(KestrionExchangeTest, AutomaticSendOpensTicksAndStopsWhenAListChanges)
{
    form_->Edit1->setText("40");
    EnterRequest("01 03 00 00 00 01");
    Click(form_->Button3);  // closed: opens and starts
    EXPECT_EQ(form_->Button1->Tag(), 1);
    EXPECT_EQ(form_->Button3->Tag(), 1);
    EXPECT_EQ(Rtl::ToUtf8(form_->Button3->Caption()), "停止发送");
    EXPECT_TRUE(form_->Timer1->Enabled());
    EXPECT_TRUE(Log().empty()) << "the first frame goes out one interval later";
    ASSERT_TRUE(WaitForLog(3));
    EXPECT_EQ(Log()[0], "TX:01 03 00 00 00 01 84 0A ");
    EXPECT_EQ(FarEndReceives(8), "01 03 00 00 00 01 84 0A ");

    form_->ComboBox2->setCurrentIndex(9);
    EXPECT_EQ(form_->Button1->Tag(), 0);
    EXPECT_EQ(form_->Button3->Tag(), 0);
    EXPECT_EQ(Rtl::ToUtf8(form_->Button3->Caption()), "自动发送");
    EXPECT_EQ(Rtl::ToUtf8(form_->Button1->Caption()), "打开");
    EXPECT_FALSE(form_->Timer1->Enabled());
    EXPECT_FALSE(form_->OvCommDevice1->fGetActive());
    const std::size_t logged = Log().size();
    QTest::qWait(150);
    EXPECT_EQ(Log().size(), logged);
}

TEST_F(KestrionExchangeTest, StopButtonEndsTheAutomaticSendAndKeepsThePortOpen)
{
    StartSendingEvery("30");
    ASSERT_TRUE(WaitForLog(1));
    Click(form_->Button3);
    EXPECT_EQ(form_->Button3->Tag(), 0);
    EXPECT_EQ(Rtl::ToUtf8(form_->Button3->Caption()), "自动发送");
    EXPECT_FALSE(form_->Timer1->Enabled());
    EXPECT_EQ(form_->Button1->Tag(), 1);
}

// A send that cannot happen logs nothing, and the automatic send stops at the first refusal
// with one box: letters in the bytes to receive, or a frame the port no longer takes (closed
// under the window).
TEST_F(KestrionExchangeTest, ASendThatDoesNotHappenLogsNothingAndStopsTheAutomaticSendWithOneBox)
{
    struct Case {
        const char* name;
        std::function<void()> spoil;
        std::string box;
    } cases[] = {
        {"letters in the bytes to receive", [&] { form_->Edit2->setText("abc"); }, "'abc' is not a valid integer value"},
        {"the port closed under the window", [&] { form_->OvCommDevice1->fSetActive(false); }, "COM01发送失败！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes_.clear();
        form_->Edit2->setText("8192");
        form_->Memo3->SetText(u"");
        int boxesOpen = 0, mostOpen = 0;
        duringBox_ = [&] {
            mostOpen = std::max(mostOpen, ++boxesOpen);
            QTest::qWait(100);  // several periods of the timer pass while the box is open
            --boxesOpen;
        };
        StartSendingEvery("20");
        c.spoil();  // before the first tick
        ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes_.empty(); }, 3000));
        QTest::qWait(100);
        duringBox_ = nullptr;
        EXPECT_EQ(boxes_, std::vector<std::string>{c.box});
        EXPECT_EQ(mostOpen, 1);
        EXPECT_EQ(form_->Button3->Tag(), 0);
        EXPECT_EQ(Rtl::ToUtf8(form_->Button3->Caption()), "自动发送");
        EXPECT_FALSE(form_->Timer1->Enabled());
        EXPECT_TRUE(Log().empty()) << testing::PrintToString(Log());
        EXPECT_EQ(FarEndReceives(1, 100), "") << "nothing was written";
        Click(form_->Button1);  // closed again for the next case
    }
}

TEST_F(KestrionExchangeTest, FailedBuildLeavesTheAutomaticSendWithNothingToSend)
{
    StartSendingEvery("20");
    ASSERT_TRUE(WaitForLog(1));
    EnterRequest("zz");
    EXPECT_EQ(boxes_, std::vector<std::string>{"目标字串为空或无有效字符！"});
    EXPECT_TRUE(form_->Timer1->Enabled()) << "the timer is not stopped";
    const std::size_t logged = Log().size();
    EXPECT_EQ(com1_->Receive(8 * logged).size(), 8 * logged) << "what went out before, one frame a line";
    ASSERT_TRUE(WaitForTicks(3));
    EXPECT_EQ(Log().size(), logged);
    EXPECT_EQ(FarEndReceives(1, 100), "") << "three ticks sent nothing";
}

// The adapter is pulled while the automatic send runs: the window closes the port, turns the
// indicator red, stops the automatic send and says so once; it works again once the adapter is
// plugged back in under the same name.
TEST_F(KestrionExchangeTest, AdapterPulledDuringTheAutomaticSendThenPluggedBackIn)
{
    StartSendingEvery("20");
    ASSERT_TRUE(WaitForLog(1));
    com1_->CloseMaster();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes_.empty(); }, 5000));
    EXPECT_EQ(boxes_, std::vector<std::string>{"COM01已断开！"});
    EXPECT_EQ(form_->Button1->Tag(), 0);
    EXPECT_EQ(Rtl::ToUtf8(form_->Button1->Caption()), "打开");
    EXPECT_EQ(form_->Shape1->Brush.Color(), Vcl::clRed);
    EXPECT_FALSE(form_->Timer1->Enabled());
    EXPECT_EQ(Rtl::ToUtf8(form_->Button3->Caption()), "自动发送");
    EXPECT_FALSE(form_->OvCommDevice1->fGetActive());
    const std::size_t logged = Log().size();
    QTest::qWait(100);
    EXPECT_EQ(Log().size(), logged);
    EXPECT_TRUE(form_->grab().save(KESTRION_SCREENSHOT_DIR "/kestrion-port-gone.png"));
    boxes_.clear();

    com1_ = std::make_unique<TestSupport::PtyPair>();
    std::filesystem::remove(dir_.Path() + "/dev/COM1");
    dir_.Symlink(com1_->SlavePath(), "dev/COM1");
    form_->Memo3->SetText(u"");
    form_->Edit2->setText("0");
    Click(form_->Button2);
    EXPECT_EQ(FarEndReceives(8), "01 03 00 00 00 01 84 0A ");
    FarEndSends("01 03 02 00 2A 39 9B");
    ASSERT_TRUE(WaitForLog(2));
    EXPECT_EQ(Log(), (std::vector<std::string>{"TX:01 03 00 00 00 01 84 0A ", "RX:01 03 02 00 2A 39 9B "}));
    EXPECT_TRUE(boxes_.empty()) << testing::PrintToString(boxes_);
}

TEST_F(KestrionExchangeTest, BaudRateListPositionIsTheComponentsRate)
{
    struct Case {
        int position;
        TOvCustomCommDevice::TBaudRate rate;
    } cases[] = {{9, TOvCustomCommDevice::br38400}, {10, TOvCustomCommDevice::br56000}, {0, TOvCustomCommDevice::br110},
                 {14, TOvCustomCommDevice::br256000}};
    for (const Case& c : cases) {
        form_->ComboBox2->setCurrentIndex(c.position);
        Click(form_->Button1);
        EXPECT_EQ(form_->Button1->Tag(), 1) << c.position;
        EXPECT_EQ(form_->OvCommDevice1->fGetBaud(), c.rate) << c.position;
        Click(form_->Button1);
    }
}

TEST_F(KestrionExchangeTest, FrameLongerThanAPackageIsLoggedWholeButSentCut)
{
    form_->Edit2->setText("8192");
    EnterRequest(std::string(2 * 9000, '1'));
    ASSERT_EQ(CommandBytes.size(), 9002u);
    Click(form_->Button2);
    ASSERT_TRUE(WaitForLog(1));
    EXPECT_EQ(Log()[0].size(), 3 + 3 * 9002u);
    const std::string received = com1_->Receive(9002, 1000);
    EXPECT_EQ(received.size(), 8192u);
}

TEST_F(KestrionExchangeTest, MachinePortsAndTypedNamesSelectThePortByName)
{
    // The machine's port listed after COM16 (here not present in the device directory).
    form_->ComboBox1->setCurrentIndex(16);
    Click(form_->Button1);
    EXPECT_EQ(form_->OvCommDevice1->fGetPortName(), u"ttyUSB0");
    EXPECT_EQ(boxes_, std::vector<std::string>{"ttyUSB0开启失败！"});

    // A device path typed in: the next open uses it.
    TestSupport::PtyPair other;
    form_->ComboBox1->lineEdit()->selectAll();
    QTest::keyClicks(form_->ComboBox1->lineEdit(), QString::fromStdString(other.SlavePath()));
    EXPECT_EQ(form_->ComboBox1->ItemIndex(), -1);
    form_->Edit2->setText("0");
    Click(form_->Button2);
    EXPECT_EQ(form_->OvCommDevice1->fGetPortName(), Rtl::FromUtf8(other.SlavePath()));
    EXPECT_EQ(other.Receive(8), std::string("\x01\x01\x00\x00\x00\x08\x3D\xCC", 8));

    // An entry's own text, typed, is the list's COM01: the component keeps its name.
    Click(form_->Button1);
    form_->ComboBox1->lineEdit()->selectAll();
    QTest::keyClicks(form_->ComboBox1->lineEdit(), "COM01");
    form_->OvCommDevice1->fSetPortName(u"COM1");
    Click(form_->Button1);
    EXPECT_EQ(form_->Button1->Tag(), 1);
    EXPECT_EQ(form_->OvCommDevice1->fGetPortName(), u"COM1");
}

// A port that comes while COM1 is open is listed; the choice stays and the port stays open.
TEST_F(KestrionExchangeTest, APortThatComesLeavesTheOpenPortOpen)
{
    OpenWith("01 03 00 00 00 01");
    PlugPort("ttyACM1");
    ASSERT_TRUE(WaitForMachinePorts({"ttyACM1", "ttyUSB0"}));
    EXPECT_EQ(Rtl::ToUtf8(form_->ComboBox1->Text()), "COM01");
    EXPECT_EQ(form_->Button1->Tag(), 1);
    EXPECT_TRUE(form_->OvCommDevice1->fGetActive());
    Click(form_->Button2);
    EXPECT_EQ(com1_->Receive(8), std::string("\x01\x03\x00\x00\x00\x01\x84\x0A", 8));
}

// Replies that come too close together for a silence to part them arrive as one block: each
// one that checks at the expected length is a line of its own, and only what does not check is
// marked.
TEST_F(KestrionExchangeTest, RepliesJoinedInOneBlockAreLoggedOneALine)
{
    struct Case {
        const char* edit2;
        const char* block;
        std::vector<std::string> lines;
    } cases[] = {
        {"8192", "01 03 02 00 2A 39 9B 01 03 02 00 2B F8 5B",
         {"RX:01 03 02 00 2A 39 9B ", "RX:01 03 02 00 2B F8 5B "}},
        {"0", "01 03 02 00 2A 39 9B 01 03 02 00 2B F8 5B 01 03 02 00 2C B9 99",
         {"RX:01 03 02 00 2A 39 9B ", "RX:01 03 02 00 2B F8 5B ", "RX:01 03 02 00 2C B9 99 "}},
        {"7", "01 03 02 00 2A 39 9B 01 03 02", {"RX:01 03 02 00 2A 39 9B ", "RX:01 03 02 [数据校验失败]"}},
        {"8192", "01 03 02 00 2A 39 9B 01 83 02 C0 F1",
         {"RX:01 03 02 00 2A 39 9B ", "RX:01 83 02 C0 F1 ", "   exception 02: illegal data address"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.block);
        form_->Memo3->SetText(u"");
        EnterRequest("01 03 00 00 00 01");
        form_->Edit2->setText(c.edit2);
        Click(form_->Button2);
        EXPECT_EQ(FarEndReceives(8), "01 03 00 00 00 01 84 0A ");
        FarEndSends(c.block);
        ASSERT_TRUE(WaitForLog(1 + c.lines.size()));
        QTest::qWait(2 * Vcl::TMemo::kShowLinesMs);
        std::vector<std::string> lines = Log();
        lines.erase(lines.begin());
        EXPECT_EQ(lines, c.lines);
    }
}

// Sending every 5 ms against a slave that takes its time: each request waits for the reply to
// the one before, so the replies never run together and every one checks.
TEST_F(KestrionExchangeTest, AutomaticSendWaitsForEachReplyBeforeTheNextRequest)
{
    form_->Edit2->setText("0");
    StartSendingEvery("5");
    constexpr std::size_t kExchanges = 5;
    for (std::size_t i = 0; i < kExchanges; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(WaitForLog(2 * i + 1));
        ASSERT_EQ(FarEndReceives(8), "01 03 00 00 00 01 84 0A ");
        QTest::qWait(60);  // a dozen periods
        EXPECT_EQ(Log().size(), 2 * i + 1) << "no request before the reply";
        EXPECT_EQ(FarEndReceives(1, 0), "");
        FarEndSends("01 03 02 00 2A 39 9B");
        ASSERT_TRUE(WaitForLog(2 * i + 2));
    }
    Click(form_->Button3);
    const std::vector<std::string> log = Log();
    for (std::size_t i = 0; i < 2 * kExchanges; ++i)
        EXPECT_EQ(log[i], i % 2 == 0 ? "TX:01 03 00 00 00 01 84 0A " : "RX:01 03 02 00 2A 39 9B ") << i;
}

// A request that nobody answers is said in the log, once, after the reply time-out; a reply
// that then comes is logged as ever.
TEST_F(KestrionExchangeTest, UnansweredRequestIsSaidInTheLog)
{
    form_->Edit2->setText("0");
    OpenWith("01 03 00 00 00 01");
    Click(form_->Button2);
    EXPECT_EQ(FarEndReceives(8), "01 03 00 00 00 01 84 0A ");
    ASSERT_TRUE(WaitForLog(2, 5000));
    EXPECT_EQ(Log(), (std::vector<std::string>{"TX:01 03 00 00 00 01 84 0A ", "[无应答]"}));
    FarEndSends("01 03 02 00 2A 39 9B");
    ASSERT_TRUE(WaitForLog(3));
    EXPECT_EQ(Log()[2], "RX:01 03 02 00 2A 39 9B ");
    EXPECT_GE(ReplyTimeoutMs(8, 9600), 1000);
    EXPECT_GT(ReplyTimeoutMs(200, 110), ReplyTimeoutMs(200, 9600)) << "a slow line takes longer to carry the request";
}

// The indicator names the device that opened: the port's entry and the terminal it leads to.
// COM01 whose entry has gone does not open another device: it fails, and the dot stays red.
TEST_F(KestrionExchangeTest, IndicatorNamesTheDeviceOpenedAndAGoneEntryOpensNothing)
{
    Click(form_->Button1);
    ASSERT_EQ(form_->Button1->Tag(), 1);
    const std::string hint = Rtl::ToUtf8(form_->Shape1->Hint());
    EXPECT_EQ(hint.rfind("已打开：" + dir_.Path() + "/dev/COM1\n" + com1_->SlavePath(), 0), 0u) << hint;
    EXPECT_EQ(form_->Shape1->toolTip().toStdString(), hint) << "shown in the serial group";
    Click(form_->Button1);
    EXPECT_EQ(Rtl::ToUtf8(form_->Shape1->Hint()), "");

    std::filesystem::remove(dir_.Path() + "/dev/COM1");
    Click(form_->Button1);
    EXPECT_EQ(boxes_, std::vector<std::string>{"COM01开启失败！"});
    EXPECT_EQ(form_->Button1->Tag(), 0);
    EXPECT_EQ(form_->Shape1->Brush.Color(), Vcl::clRed);
    EXPECT_EQ(Rtl::ToUtf8(form_->Shape1->Hint()), "");
}

// The line settings are the user's: parity, data bits and stop bits reach the port; 8N1 when
// nothing is chosen.
TEST_F(KestrionExchangeTest, LineSettingsOfTheListsReachThePort)
{
    struct Case {
        int parity, dataBits, stopBits;  // list positions, -1: as the window starts
        TOvCustomCommDevice::TParity expectedParity;
        int expectedDataBits;
        TOvCustomCommDevice::TStopBits expectedStopBits;
    } cases[] = {
        {-1, -1, -1, TOvCustomCommDevice::ptNoParity, 8, TOvCustomCommDevice::sbOneStopBit},
        {1, 1, 0, TOvCustomCommDevice::ptEvenParity, 8, TOvCustomCommDevice::sbOneStopBit},
        {2, 0, 1, TOvCustomCommDevice::ptOddParity, 7, TOvCustomCommDevice::sbTwoStopBit},
        {3, 1, 1, TOvCustomCommDevice::ptMarkParity, 8, TOvCustomCommDevice::sbTwoStopBit},
        {4, 0, 0, TOvCustomCommDevice::ptSpaceParity, 7, TOvCustomCommDevice::sbOneStopBit},
        {0, 1, 0, TOvCustomCommDevice::ptNoParity, 8, TOvCustomCommDevice::sbOneStopBit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.parity << " " << c.dataBits << " " << c.stopBits);
        for (const auto& [box, position] : {std::pair{form_->ComboBox3, c.parity}, {form_->ComboBox4, c.dataBits}, {form_->ComboBox5, c.stopBits}}) {
            EXPECT_TRUE(box->isEnabled());
            if (position >= 0) box->setCurrentIndex(position);
        }
        Click(form_->Button1);
        ASSERT_EQ(form_->Button1->Tag(), 1) << testing::PrintToString(boxes_);
        const auto& device = *form_->OvCommDevice1;
        EXPECT_EQ(device.fGetParity(), c.expectedParity);
        EXPECT_EQ(device.fGetByteSize(), c.expectedDataBits);
        EXPECT_EQ(device.fGetStopBits(), c.expectedStopBits);
        Click(form_->Button1);
    }
    EXPECT_TRUE(boxes_.empty());
}
