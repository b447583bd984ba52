// The settings dialog on a real component: texts by locale, what it shows, the checks with
// their focus and messages, the write-back with its rollback, the buttons and the Enter key.
// Ports are pseudo-terminals behind COM names in a private device directory.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include "comm/dialogs/Unit_OvCommDevice_Settings.h"
#include "platform/qt/QtText.h"
#include "tests/support/OffscreenQt.h"
#include "tests/support/PtyPair.h"
#include "tests/support/ScopedThreadLocale.h"
#include "tests/support/TempDir.h"

using Rtl::TNotifyEvent;
using Rtl::TObject;
using Rtl::UnicodeString;

using namespace OrvaneComm32;
using QtPlatform::FromQString;
using TestSupport::ScopedEnv;
using TestSupport::ScopedThreadLocale;
using TDevice = TOvCustomCommDevice;
using TSettingsForm = TForm_OvCommDevice_Settings;

namespace {

// The members are built in declaration order: pseudo-terminals, directory, the two variables that
// point the port scans into it, the recorder, and finally the device. The device is therefore
// destroyed first, while its ports and variables still exist.
class SettingsDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TestSupport::EnsureOffscreenApplication(); }

    void SetUp() override
    {
        // An empty sys directory, so the sysfs scan contributes no ports.
        dir.MakeDir("sys");
        // COM7 and COM8 lead to live pseudo-terminals; COM3 is a plain empty file that still
        // appears in the port list but cannot be opened as a line.
        dir.Symlink(com7.SlavePath(), "dev/COM7");
        dir.Symlink(com8.SlavePath(), "dev/COM8");
        dir.WriteFile("dev/COM3", "");
        // The default port is COM8, which can be opened, so OK with open-on-OK succeeds unless a
        // test chooses another port.
        device.fSetPortName(u"COM8");
    }

    // Shows the dialog and makes it the active window, as the user sees it.
    static void Activate(TSettingsForm& form)
    {
        form.show();
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    }

    // The component's settings that the dialog edits, for comparing before and after.
    struct TSnapshot {
        UnicodeString PortName;
        unsigned long Baud;
        int ByteSize, AutoAnswer;
        TDevice::TParity Parity;
        TDevice::TStopBits StopBits;
        TDevice::TFlowControl Flow;
        long InBufSize, OutBufSize;
        bool Active;
        bool operator==(const TSnapshot&) const = default;
    };
    TSnapshot Snapshot() const
    {
        return {device.fGetPortName(), device.Engine()->fGetBaud(), device.fGetByteSize(), device.fGetAutAns(), device.fGetParity(),
                device.fGetStopBits(), device.fGetFlCtrl(), device.fGetInBufSize(), device.fGetOutBufSize(), device.fGetActive()};
    }

    TestSupport::PtyPair com7, com8;
    TestSupport::TempDir dir;
    ScopedEnv sysfs{"ORVANECOMM_SYSFS_ROOT", dir.Path() + "/sys"};
    ScopedEnv devices{"ORVANECOMM_DEVICE_DIR", dir.Path() + "/dev"};
    TestSupport::RecordedDialogs dialogs;
    TOvCommDevice device{nullptr};
};

// The texts of all the box's items, in list order.
std::vector<UnicodeString> Items(const QComboBox* box)
{
    std::vector<UnicodeString> items;
    for (int i = 0; i < box->count(); ++i) items.push_back(FromQString(box->itemText(i)));
    return items;
}

struct TCaptionRow {
    const char* control;
    const char16_t* english;
    const char16_t* simplified;
    const char16_t* traditional;
};

// Controls are found by object name; the three columns give the English, simplified and
// traditional captions.
const TCaptionRow kCaptions[] = {
    {"GboxBase", u"Port", u"串行口选项", u"埠選項"},
    {"GBoxModem", u"Modem", u"调制解调器选项", u"數據機選項"},
    {"GBoxBuffer", u"Buffer", u"缓存容量", u"緩存容量"},
    {"BnAbout", u"&About", u"关于", u"關於"},
    {"BnDefault", u"&Default", u"默认", u"默認"},
    {"BnOK", u"&OK", u"确定", u"確定"},
    {"BnCancel", u"&Cancel", u"取消", u"取消"},
    {"lbPort", u"COM port", u"串行口", u"序列埠"},
    {"lbBaud", u"Baud", u"波特率", u"傳輸速率"},
    {"lbCheck", u"Parity", u"奇偶校验", u"奇偶校驗"},
    {"lbBits", u"Byte Size", u"数据位", u"資料位元"},
    {"lbStops", u"Stop Bits", u"停止位", u"停止位元"},
    {"lbFlow", u"Flow Control", u"数据流控", u"資料流控"},
    {"lbAAns", u"Auto Answer", u"自动应答", u"自動回應"},
    {"lbInbs", u"Input Buf.", u"输入缓存", u"輸入緩存"},
    {"lbOutbs", u"Output Buf.", u"输出缓存", u"輸出緩存"},
};

// Tries group box, button and label in turn; an unknown name yields a marker text, so the
// comparison fails and shows the name.
UnicodeString CaptionOf(const TSettingsForm& form, const char* name)
{
    QObject* control = form.findChild<QObject*>(name);
    if (auto* box = qobject_cast<QGroupBox*>(control)) return FromQString(box->title());
    if (auto* button = qobject_cast<QPushButton*>(control)) return FromQString(button->text());
    if (auto* label = qobject_cast<QLabel*>(control)) return FromQString(label->text());
    return u"<no such control>";
}

}  // namespace

TEST_F(SettingsDialogTest, CaptionsAndItemsFollowTheThreadLocale)
{
    enum { English, Simplified, Traditional };
    const struct {
        unsigned long lcid;
        int column;
    } locales[] = {{1033, English}, {2052, Simplified}, {1028, Traditional}, {3076, English}, {4100, English}, {0, English}};
    for (const auto& locale : locales) {
        SCOPED_TRACE(locale.lcid);
        ScopedThreadLocale scope(locale.lcid);
        TSettingsForm form(nullptr, &device, false);
        const auto pick = [&](const char16_t* en, const char16_t* sc, const char16_t* tc) {
            return UnicodeString(locale.column == Simplified ? sc : locale.column == Traditional ? tc : en);
        };
        EXPECT_EQ(FromQString(form.windowTitle()), pick(u"COM port Setup", u"串行口设置", u"序列埠設定"));
        for (const auto& row : kCaptions) EXPECT_EQ(CaptionOf(form, row.control), pick(row.english, row.simplified, row.traditional)) << row.control;
        EXPECT_EQ(Items(form.CbParity), (std::vector<UnicodeString>{
                                            pick(u"No parity", u"No parity (无)", u"No parity (無)"),
                                            pick(u"Odd", u"Odd (奇)", u"Odd (奇)"),
                                            pick(u"Even", u"Even (偶)", u"Even (偶)"),
                                            pick(u"Mark", u"Mark (标记)", u"Mark (標記)"),
                                            pick(u"Space Parity", u"Space (空格)", u"Space (空白)"),
                                        }));
        EXPECT_EQ(Items(form.CbFlow), (std::vector<UnicodeString>{
                                          pick(u"None", u"None (无)", u"None (無)"),
                                          pick(u"RTS/CTS", u"RTS/CTS (硬件)", u"RTS/CTS (硬體)"),
                                          pick(u"Xon/Xoff", u"Xon/Xoff (软件)", u"Xon/Xoff (軟體)"),
                                          pick(u"RTS/CTS & Xon/Xoff", u"RTS/CTS & Xon/Xoff (硬&软)", u"RTS/CTS & Xon/Xoff (硬&軟)"),
                                      }));
        EXPECT_EQ(Items(form.CbSelBaud), (std::vector<UnicodeString>{u"110", u"300", u"600", u"1200", u"2400", u"4800", u"9600", u"14400",
                                                                     u"19200", u"38400", u"56000", u"57600", u"115200", u"128000", u"256000"}));
        EXPECT_EQ(Items(form.CbByteSize), (std::vector<UnicodeString>{u"5", u"6", u"7", u"8"}));
        EXPECT_EQ(Items(form.CbStopBits), (std::vector<UnicodeString>{u"1", u"1.5", u"2"}));

        // One message of each kind of box, in the same language.
        form.CbPort->setCurrentIndex(-1);
        form.BnOKClick(form.BnOK);
        ASSERT_FALSE(dialogs.Boxes.empty());
        EXPECT_EQ(dialogs.Boxes.back().Text, pick(u"Must select COM Port", u"必须选择串行口", u"必須選擇序列埠"));
        // The box caption is the form's window title in the same language.
        EXPECT_EQ(dialogs.Boxes.back().Caption, FromQString(form.windowTitle()));
        EXPECT_EQ(dialogs.Boxes.back().Flags, QtPlatform::MB_ICONERROR);
    }
}

TEST_F(SettingsDialogTest, ShowsTheComponentsValues)
{
    // The lower-case name still selects the COM7 entry.
    device.fSetPortName(u"com7");  // found ignoring case
    device.Engine()->fSetBaud(250000);
    device.fSetByteSize(7);
    device.fSetParity(TDevice::ptSpaceParity);
    device.fSetStopBits(TDevice::sbOne_5_StopBits);
    device.fSetFlCtrl(TDevice::fcTranXonXoff);
    device.fSetAutAns(3);
    device.fSetInBufSize(65536);
    device.fSetOutBufSize(4096);
    TSettingsForm form(nullptr, &device, false);
    // The list comes out as COM3, COM7, COM8, although the entries were made in the order COM7,
    // COM8, COM3.
    EXPECT_EQ(Items(form.CbPort), (std::vector<UnicodeString>{u"COM3", u"COM7", u"COM8"}));
    EXPECT_EQ(FromQString(form.CbPort->currentText()), u"COM7");
    // 250000 is not among the list's items and is shown as the combo's edit text.
    EXPECT_EQ(FromQString(form.CbSelBaud->currentText()), u"250000");
    EXPECT_EQ(FromQString(form.CbByteSize->currentText()), u"7");
    // Space parity shows as index 4, the last parity item.
    EXPECT_EQ(form.CbParity->currentIndex(), 4);
    EXPECT_EQ(FromQString(form.CbStopBits->currentText()), u"1.5");
    // fcTranXonXoff is shown as the Xon/Xoff item.
    EXPECT_EQ(FromQString(form.CbFlow->currentText()), u"Xon/Xoff");
    EXPECT_EQ(FromQString(form.EditAutoAns->text()), u"3");
    EXPECT_EQ(FromQString(form.EditInBufSize->text()), u"65536");
    EXPECT_EQ(FromQString(form.EditOutBufSize->text()), u"4096");
}

TEST_F(SettingsDialogTest, UnknownPortAndByteSizeShowNoSelection)
{
    device.fSetPortName(u"ttyUSB9");
    device.fSetByteSize(4);
    TSettingsForm form(nullptr, &device, false);
    // A port name not in the list and a byte size outside 5 to 8 leave their boxes without a
    // selection.
    EXPECT_EQ(form.CbPort->currentIndex(), -1);
    EXPECT_EQ(form.CbByteSize->currentIndex(), -1);
}

TEST_F(SettingsDialogTest, WithoutPortsTheListOffersComOneToFour)
{
    // With no device entries at all, the list falls back to COM1 to COM4.
    ScopedEnv emptyDevices("ORVANECOMM_DEVICE_DIR", dir.MakeDir("nothing"));
    TSettingsForm form(nullptr, &device, false);
    EXPECT_EQ(Items(form.CbPort), (std::vector<UnicodeString>{u"COM1", u"COM2", u"COM3", u"COM4"}));
}

TEST_F(SettingsDialogTest, FailedChecksFocusTheirFieldShowTheirMessageAndChangeNothing)
{
    const struct {
        const char* what;
        void (*spoil)(TSettingsForm&);
        const char* focus;
        const char16_t* message;
    } cases[] = {
        {"no port", [](TSettingsForm& f) { f.CbPort->setCurrentIndex(-1); }, "CbPort", u"Must select COM Port"},
        {"blank baud", [](TSettingsForm& f) { f.CbSelBaud->setEditText(" \t "); }, "CbSelBaud", u"Must select baud rate"},
        {"no byte size", [](TSettingsForm& f) { f.CbByteSize->setCurrentIndex(-1); }, "CbByteSize", u"Must select byte size"},
        {"no parity", [](TSettingsForm& f) { f.CbParity->setCurrentIndex(-1); }, "CbParity", u"Must select parity check"},
        {"no stop bits", [](TSettingsForm& f) { f.CbStopBits->setCurrentIndex(-1); }, "CbStopBits", u"Must select stop bits"},
        {"no flow control", [](TSettingsForm& f) { f.CbFlow->setCurrentIndex(-1); }, "CbFlow", u"Must select flow control"},
        {"auto answer 256", [](TSettingsForm& f) { f.EditAutoAns->setText("256"); }, "EditAutoAns", u"Auto Answer: 0 - 255"},
        {"auto answer -1", [](TSettingsForm& f) { f.EditAutoAns->setText("-1"); }, "EditAutoAns", u"Auto Answer: 0 - 255"},
        {"auto answer empty", [](TSettingsForm& f) { f.EditAutoAns->setText(""); }, "EditAutoAns", u"Auto Answer: 0 - 255"},
        {"auto answer 1e2", [](TSettingsForm& f) { f.EditAutoAns->setText("1e2"); }, "EditAutoAns", u"Auto Answer: 0 - 255"},
        {"auto answer letters", [](TSettingsForm& f) { f.EditAutoAns->setText("abc"); }, "EditAutoAns", u"Auto Answer: 0 - 255"},
        {"input 4095", [](TSettingsForm& f) { f.EditInBufSize->setText("4095"); }, "EditInBufSize", u"Input Buffer size error"},
        {"output 4095", [](TSettingsForm& f) { f.EditOutBufSize->setText("4095"); }, "EditOutBufSize", u"Output Buffer size error"},
    };
    ScopedThreadLocale english(1033);
    // One snapshot taken before the loop serves every case, since a failed check must leave the
    // device untouched.
    const TSnapshot before = Snapshot();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TSettingsForm form(nullptr, &device, false);
        Activate(form);
        c.spoil(form);
        form.BnOK->setFocus();  // a click on OK focuses it first
        dialogs.Boxes.clear();
        form.BnOKClick(form.BnOK);
        ASSERT_EQ(dialogs.Boxes.size(), 1u);
        EXPECT_EQ(dialogs.Boxes[0].Text, c.message);
        EXPECT_EQ(dialogs.Boxes[0].Caption, u"COM port Setup");
        EXPECT_EQ(dialogs.Boxes[0].Flags, QtPlatform::MB_ICONERROR);
        ASSERT_NE(form.focusWidget(), nullptr);
        // An editable combo can give focus to its inner line edit, so the parent's name also
        // counts as the right field.
        EXPECT_TRUE(form.focusWidget()->objectName() == c.focus || form.focusWidget()->parent()->objectName() == c.focus)
            << form.focusWidget()->objectName().toStdString();
        // A failed check leaves the result at mrNone, so the dialog does not close.
        EXPECT_EQ(form.result(), QtPlatform::mrNone) << "the dialog stays open";
        EXPECT_TRUE(Snapshot() == before);
    }
}

TEST_F(SettingsDialogTest, OkWritesEveryValueBack)
{
    device.fSetFlCtrl(TDevice::fcTranXonXoff);
    TSettingsForm form(nullptr, &device, false);
    // The flow box is not touched; the device's fcTranXonXoff shows as Xon/Xoff and comes back as
    // fcXonXoff.
    form.CbPort->setCurrentIndex(form.CbPort->findText("COM7"));
    form.CbSelBaud->setEditText(" 19200 ");
    // Index 1 is byte size 6, parity index 2 is ptEvenParity, and stop bits index 2 is
    // sbTwoStopBit, as the expected snapshot lists.
    form.CbByteSize->setCurrentIndex(1);
    form.CbParity->setCurrentIndex(2);
    form.CbStopBits->setCurrentIndex(2);
    form.EditAutoAns->setText(" 12 ");
    form.EditInBufSize->setText("4096");
    form.EditOutBufSize->setText("100000");
    form.BnOKClick(form.BnOK);
    EXPECT_TRUE(dialogs.Boxes.empty());
    EXPECT_EQ(form.result(), QtPlatform::mrOk);
    // Active stays false, because the port was closed and open-on-OK is false.
    EXPECT_TRUE(Snapshot() == (TSnapshot{u"COM7", 19200, 6, 12, TDevice::ptEvenParity, TDevice::sbTwoStopBit, TDevice::fcXonXoff, 4096, 100000, false}));
}

TEST_F(SettingsDialogTest, BaudOfLettersIsWrittenAsZero)
{
    TSettingsForm form(nullptr, &device, false);
    form.CbSelBaud->setEditText("fast");
    // Letters pass the baud check and are written as baud 0, not refused.
    form.BnOKClick(form.BnOK);
    EXPECT_EQ(form.result(), QtPlatform::mrOk);
    EXPECT_EQ(device.Engine()->fGetBaud(), 0u);
}

TEST_F(SettingsDialogTest, OpenOnOkDecidesForAClosedPort)
{
    // false runs first and leaves the port closed; true then opens COM8.
    for (const bool openOnOK : {false, true}) {
        TSettingsForm form(nullptr, &device, openOnOK);
        form.BnOKClick(form.BnOK);
        EXPECT_EQ(form.result(), QtPlatform::mrOk);
        EXPECT_EQ(device.fGetActive(), openOnOK);
        EXPECT_TRUE(dialogs.Boxes.empty());
    }
}

namespace {

// Counts the component's opens and closes.
struct OpenCloseCounter {
    int opened = 0, closed = 0;
    void Opened(TObject*) { ++opened; }
    void Closed(TObject*) { ++closed; }
};

}  // namespace

TEST_F(SettingsDialogTest, AnOpenPortIsOpenedAgainWithTheNewSettings)
{
    OpenCloseCounter counter;
    // Counts opens and closes through the component's events, to see that OK closes the port once
    // and opens it again.
    device.AfterOpen = TNotifyEvent::Bind<&OpenCloseCounter::Opened>(&counter);
    device.BeforeClose = TNotifyEvent::Bind<&OpenCloseCounter::Closed>(&counter);
    device.fSetActive(true);
    TSettingsForm form(nullptr, &device, false);
    form.CbPort->setCurrentIndex(form.CbPort->findText("COM7"));
    form.CbSelBaud->setCurrentIndex(form.CbSelBaud->findText("9600"));
    form.BnOKClick(form.BnOK);
    EXPECT_EQ(form.result(), QtPlatform::mrOk);
    EXPECT_TRUE(device.fGetActive());
    EXPECT_EQ(device.fGetPortName(), u"COM7");
    EXPECT_EQ(device.Engine()->fGetBaud(), 9600u);
    // One open comes from the fSetActive above and the other from reopening on COM7; there is one
    // close in between.
    EXPECT_EQ(counter.opened, 2);
    EXPECT_EQ(counter.closed, 1);
    // The port that is open now is COM7's line.
    const char ping[] = "ping";
    // The written bytes arrive at COM7's pseudo-terminal, proving the reopened handle is the new
    // port.
    EXPECT_EQ(device.Write(ping, 4), 4);
    EXPECT_EQ(com7.Receive(4), "ping");
    // The handlers point to the local counter, so they are cleared before it goes out of scope
    // while the device still lives.
    device.AfterOpen = {};
    device.BeforeClose = {};
}

TEST_F(SettingsDialogTest, AFailingOpenRestoresEveryOldValueAndShowsTheEnginesMessage)
{
    // Holding COM7 makes the dialog's attempt to open COM7 fail.
    TOvCommDevice holder(nullptr);  // has COM7 open elsewhere
    holder.fSetPortName(u"COM7");
    holder.fSetActive(true);
    // Both starting states: a closed port that open-on-OK would open, and an open port that OK
    // would reopen.
    for (const bool wasActive : {false, true}) {
        SCOPED_TRACE(wasActive);
        device.fSetActive(wasActive);
        const TSnapshot before = Snapshot();
        ScopedThreadLocale chinese(2052);
        TSettingsForm form(nullptr, &device, true);
        Activate(form);
        form.CbPort->setCurrentIndex(form.CbPort->findText("COM7"));
        form.CbSelBaud->setEditText("57600");
        form.CbParity->setCurrentIndex(1);
        form.CbByteSize->setCurrentIndex(2);
        form.CbStopBits->setCurrentIndex(2);
        form.CbFlow->setCurrentIndex(2);
        form.EditAutoAns->setText("9");
        form.EditInBufSize->setText("16384");
        form.EditOutBufSize->setText("32768");
        form.BnOK->setFocus();
        dialogs.Boxes.clear();
        form.BnOKClick(form.BnOK);
        // A failed open puts every setting back, including Active, the port name and the baud.
        EXPECT_TRUE(Snapshot() == before);
        EXPECT_EQ(form.result(), QtPlatform::mrNone) << "the dialog stays open";
        // Focus goes to the port box, and the box shows the engine's error text for COM7, with the
        // title of the current locale as its caption and the form as its parent.
        EXPECT_EQ(form.focusWidget(), form.CbPort);
        ASSERT_EQ(dialogs.Boxes.size(), 1u);
        EXPECT_EQ(dialogs.Boxes[0].Text, EComm32Error(ecOpenPort, u"COM7").Message);
        EXPECT_EQ(dialogs.Boxes[0].Caption, u"串行口设置");
        EXPECT_EQ(dialogs.Boxes[0].Flags, QtPlatform::MB_ICONERROR);
        EXPECT_EQ(dialogs.Boxes[0].Parent, &form);

        // The user picks another port and tries again, with settings that a pseudo-terminal
        // takes (it keeps 8 data bits and no parity).
        form.CbPort->setCurrentIndex(form.CbPort->findText("COM8"));
        form.CbParity->setCurrentIndex(0);
        form.CbByteSize->setCurrentIndex(3);
        // The other fields keep their values from the failed try, so the open on COM8 succeeds
        // with baud 57600.
        QTest::mouseClick(form.BnOK, Qt::LeftButton);
        EXPECT_EQ(form.result(), QtPlatform::mrOk);
        EXPECT_TRUE(device.fGetActive());
        EXPECT_EQ(device.Engine()->fGetBaud(), 57600u);
        // Closes the port so the next pass starts from its own wasActive state.
        device.fSetActive(false);
    }
    EXPECT_TRUE(holder.fGetActive()) << "the other user keeps its port";
}

TEST_F(SettingsDialogTest, RunTimeShowsOnlyOkAndCancelAroundTheCentre)
{
    TSettingsForm runTime(nullptr, &device, false);
    EXPECT_TRUE(runTime.BnAbout->isHidden());
    EXPECT_TRUE(runTime.BnDefault->isHidden());
    // OK and Cancel sit 60 pixels to each side of (width - 75) / 2; for a width of 400 that is 162
    // by integer division, giving 102 and 222.
    EXPECT_EQ(runTime.BnOK->x(), (runTime.width() - 75) / 2 - 60);
    EXPECT_EQ(runTime.BnCancel->x(), (runTime.width() - 75) / 2 + 60);
    EXPECT_EQ(runTime.BnOK->y(), 200);

    // In the designer all four buttons show, at fixed positions on the row at y 200.
    device.SetDesigning(true);
    TSettingsForm designTime(nullptr, &device, false);
    for (QPushButton* b : {designTime.BnAbout, designTime.BnDefault, designTime.BnOK, designTime.BnCancel}) EXPECT_FALSE(b->isHidden());
    EXPECT_EQ(designTime.BnAbout->pos(), QPoint(8, 200));
    EXPECT_EQ(designTime.BnDefault->pos(), QPoint(152, 200));
    EXPECT_EQ(designTime.BnOK->pos(), QPoint(232, 200));
    EXPECT_EQ(designTime.BnCancel->pos(), QPoint(312, 200));
}

TEST_F(SettingsDialogTest, DefaultFillsTheFieldsButKeepsThePortAndWritesNothing)
{
    device.fSetPortName(u"COM7");
    device.Engine()->fSetBaud(300);
    device.fSetByteSize(5);
    device.fSetParity(TDevice::ptMarkParity);
    device.fSetStopBits(TDevice::sbTwoStopBit);
    device.fSetFlCtrl(TDevice::fcRtsCts);
    device.fSetAutAns(7);
    const TSnapshot before = Snapshot();
    TSettingsForm form(nullptr, &device, false);
    // Even invalid text is replaced by the default.
    form.EditInBufSize->setText("junk");
    // Default fills the fields with 115200, no parity, 8, 1, no flow control, 0, 8192 and 8192,
    // keeps the port and writes nothing to the device.
    form.BnDefaultClick(form.BnDefault);
    EXPECT_EQ(FromQString(form.CbPort->currentText()), u"COM7");
    EXPECT_EQ(FromQString(form.CbSelBaud->currentText()), u"115200");
    EXPECT_EQ(form.CbParity->currentIndex(), 0);
    EXPECT_EQ(FromQString(form.CbByteSize->currentText()), u"8");
    EXPECT_EQ(FromQString(form.CbStopBits->currentText()), u"1");
    EXPECT_EQ(form.CbFlow->currentIndex(), 0);
    EXPECT_EQ(FromQString(form.EditAutoAns->text()), u"0");
    EXPECT_EQ(FromQString(form.EditInBufSize->text()), u"8192");
    EXPECT_EQ(FromQString(form.EditOutBufSize->text()), u"8192");
    EXPECT_TRUE(Snapshot() == before);
}

TEST_F(SettingsDialogTest, CancelEscapeAndCloseWriteNothing)
{
    const TSnapshot before = Snapshot();
    const std::function<void(TSettingsForm&)> ways[] = {
        [](TSettingsForm& f) { QTest::mouseClick(f.BnCancel, Qt::LeftButton); },
        [](TSettingsForm& f) { QTest::keyClick(f.EditAutoAns, Qt::Key_Escape); },
        [](TSettingsForm& f) { f.close(); },
    };
    for (const auto& end : ways) {
        // With open-on-OK set, any write would also open the port and change Active, which the
        // snapshot would catch.
        TSettingsForm form(nullptr, &device, true);
        form.EditAutoAns->setText("99");
        // The action runs once the modal loop has started, and each of the three ways ends it with
        // mrCancel.
        QTimer::singleShot(0, &form, [&] { end(form); });
        EXPECT_EQ(form.ShowModal(), QtPlatform::mrCancel);
        EXPECT_TRUE(Snapshot() == before);
    }
}

TEST_F(SettingsDialogTest, AboutShowsTheAboutBoxForTheComponentsClass)
{
    device.SetDesigning(true);
    TSettingsForm form(nullptr, &device, false);
    QString title;
    // Runs inside the about box's modal loop: it reads its title and closes it, which lets
    // BnAboutClick return. Without a modal box the title stays empty and the check fails.
    QTimer::singleShot(0, &form, [&] {
        QWidget* about = QApplication::activeModalWidget();
        if (about == nullptr) return;
        title = about->windowTitle();
        about->close();
    });
    form.BnAboutClick(form.BnAbout);
    EXPECT_EQ(title, "About TOvCommDevice...");
}

TEST_F(SettingsDialogTest, EnterMovesThroughTheFieldsBeforeOkProceeds)
{
    TSettingsForm form(nullptr, &device, false);
    Activate(form);
    const char* const order[] = {"CbPort", "CbSelBaud", "CbParity", "CbByteSize", "CbStopBits", "CbFlow", "EditAutoAns", "EditInBufSize", "EditOutBufSize"};
    form.CbPort->setFocus();
    for (size_t i = 0; i + 1 < std::size(order); ++i) {
        // MoveCtrlFocus reports true and moves focus to the next field in the order listed.
        EXPECT_TRUE(form.MoveCtrlFocus()) << order[i];
        EXPECT_EQ(form.focusWidget(), form.findChild<QWidget*>(order[i + 1]));
    }
    // It returns false from the last field and from OK or Cancel; there, Enter goes on to OK.
    EXPECT_FALSE(form.MoveCtrlFocus()) << "from the last field OK proceeds";
    for (QPushButton* button : {form.BnOK, form.BnCancel}) {
        button->setFocus();
        EXPECT_FALSE(form.MoveCtrlFocus());
    }
}

TEST_F(SettingsDialogTest, EnterKeyInAFieldAdvancesAndInTheLastFieldConfirms)
{
    TSettingsForm form(nullptr, &device, false);
    Activate(form);
    form.CbSelBaud->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // The focus change is awaited rather than checked at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.focusWidget() == form.CbParity; }))
        << (form.focusWidget() != nullptr ? form.focusWidget()->objectName().toStdString() : "no focus");
    // The editable baud box keeps its 15 items, since Enter does not add the typed text.
    EXPECT_EQ(form.CbSelBaud->count(), 15) << "Enter adds nothing to the baud list";
    EXPECT_EQ(form.result(), QtPlatform::mrNone);

    form.EditOutBufSize->setFocus();
    QTest::keyClick(form.EditOutBufSize, Qt::Key_Return);
    // Enter in the last field confirms the dialog, which ends with mrOk.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.result() == QtPlatform::mrOk; })) << form.result();
}

TEST_F(SettingsDialogTest, ComponentsSettingsDialogRunsThisDialog)
{
    // Fires inside SettingsDialog's modal loop and clicks OK on the dialog it opened; open-on-OK
    // is true, so the port is opened.
    QTimer::singleShot(0, [] { QTest::mouseClick(QApplication::activeModalWidget()->findChild<QPushButton*>("BnOK"), Qt::LeftButton); });
    EXPECT_TRUE(device.SettingsDialog(nullptr, true));
    EXPECT_TRUE(device.fGetActive());
    QTimer::singleShot(0, [] { QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Escape); });
    // Escape cancels, and SettingsDialog returns false.
    EXPECT_FALSE(device.SettingsDialog(nullptr, false));
}

// Every label whole, in each language, at run time and in the form designer: the text, measured
// in the label's own font, ends before the field to its right begins.
TEST_F(SettingsDialogTest, EveryLabelEndsBeforeItsField)
{
    for (const unsigned long lcid : {1033ul, 2052ul, 1028ul}) {
        for (const bool designing : {false, true}) {
            SCOPED_TRACE(testing::Message() << "locale " << lcid << (designing ? ", designer" : ", run time"));
            ScopedThreadLocale scope(lcid);
            device.SetDesigning(designing);
            TSettingsForm form(nullptr, &device, false);
            Activate(form);
            const std::pair<QLabel*, QWidget*> rows[] = {
                {form.lbPort, form.CbPort},        {form.lbBaud, form.CbSelBaud},   {form.lbCheck, form.CbParity},
                {form.lbBits, form.CbByteSize},    {form.lbStops, form.CbStopBits}, {form.lbFlow, form.CbFlow},
                {form.lbAAns, form.EditAutoAns},   {form.lbInbs, form.EditInBufSize}, {form.lbOutbs, form.EditOutBufSize},
            };
            for (const auto& [label, field] : rows) {
                const QFontMetrics metrics(label->font());
                // The text is taken to start at the label's top-left corner, with the width
                // measured in the label's own font.
                const QRect text(label->mapTo(&form, QPoint(0, 0)), QSize(metrics.horizontalAdvance(label->text()), metrics.height()));
                const QRect fieldRect(field->mapTo(&form, QPoint(0, 0)), field->size());
                EXPECT_FALSE(text.intersects(fieldRect)) << label->text().toStdString() << " meets its field: ends at " << text.right();
                // The label itself must be at least as wide as its text, or the text is cut.
                EXPECT_GE(label->width(), metrics.horizontalAdvance(label->text())) << label->text().toStdString() << " is cut";
            }
        }
    }
}

// Enter walks every field from the first, whichever way each was entered: the baud box comes
// with its text selected after Enter or Tab, and the next Enter moves on all the same.
TEST_F(SettingsDialogTest, EnterWalksEveryFieldFromTheFirst)
{
    const char* const order[] = {"CbPort", "CbSelBaud", "CbParity", "CbByteSize", "CbStopBits", "CbFlow", "EditAutoAns", "EditInBufSize", "EditOutBufSize"};
    // Tab selects the baud text on entry, and the test checks that the next Enter still moves on.
    for (const Qt::Key into : {Qt::Key_Return, Qt::Key_Tab}) {
        SCOPED_TRACE(into == Qt::Key_Tab ? "Tab into the baud box" : "Enter into the baud box");
        TSettingsForm form(nullptr, &device, false);
        Activate(form);
        const QString baud = form.CbSelBaud->currentText();
        // Focus is given with the Tab reason, as if the user tabbed into the first field.
        form.CbPort->setFocus(Qt::TabFocusReason);
        for (size_t i = 0; i + 1 < std::size(order); ++i) {
            // Only the key that enters the baud box varies; every other step is Enter.
            const Qt::Key key = order[i + 1] == std::string("CbSelBaud") ? into : Qt::Key_Return;
            QTest::keyClick(QApplication::focusWidget(), key);
            ASSERT_TRUE(QTest::qWaitFor([&] { return form.focusWidget() == form.findChild<QWidget*>(order[i + 1]); }, 1000))
                << "from " << order[i] << " focus is on " << form.focusWidget()->objectName().toStdString();
        }
        // The baud text is the same after the walk as before it.
        EXPECT_EQ(form.CbSelBaud->currentText(), baud) << "Enter changes no text";
        EXPECT_EQ(form.result(), QtPlatform::mrNone);
        // Enter in the last field confirms the dialog, which ends with mrOk.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_TRUE(QTest::qWaitFor([&] { return form.result() == QtPlatform::mrOk; }, 1000)) << "from the last field OK proceeds";
    }
}
