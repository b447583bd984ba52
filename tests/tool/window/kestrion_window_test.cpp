// Kestrion's main window: its layout and texts as built from the form resource, and the handlers
// that need no serial port, run through real Qt events offscreen.
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <filesystem>

#include "tests/support/KestrionWindow.h"

using TestSupport::KestrionWindowTest;

namespace {

// Qt's toStdString yields UTF-8, so the checks below compare against plain UTF-8 literals, Chinese
// texts included.
std::string Utf8(const QString& s)
{
    return s.toStdString();
}

}  // namespace

TEST_F(KestrionWindowTest, WindowStartsAtItsSizeTealWithItsCaptionAndPlaceAndMayGrow)
{
    EXPECT_EQ(Rtl::ToUtf8(form_->Caption()), "KestrionV1.1");
    EXPECT_EQ(Rtl::ToUtf8(Vcl::Application->Title()), "Kestrion");
    // The minimum size equals the starting size and the maximum is unbounded, so the window can
    // grow or be maximized but never shrink below its layout.
    EXPECT_EQ(form_->size(), QSize(705, 446));
    EXPECT_EQ(form_->minimumSize(), QSize(705, 446)) << "no smaller than laid out";
    EXPECT_EQ(form_->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    EXPECT_EQ(form_->pos(), QPoint(360, 225));
    const Qt::WindowFlags flags = form_->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(form_->palette().color(QPalette::Window), QColor(0, 128, 128));
    EXPECT_EQ(form_->font().pixelSize(), 11);
    EXPECT_EQ(Utf8(form_->font().family()), "Tahoma");
}

// Every control is in its group, wholly inside it, and clear of the other controls of the group; a label shows its whole caption. (Where each one sits is the form's
// to say: a control moved onto another, out of its group or under its frame is what a fault in
// the form or its loading would show.)
TEST_F(KestrionWindowTest, EveryControlSitsInItsGroupClearOfTheOthers)
{
    // Each control paired with the objectName of the widget it must sit directly in. The order
    // matters: each control is checked only against those listed before it, so every pair of
    // siblings is compared once.
    const std::pair<const char*, const char*> places[] = {
        {"GroupBox1", "Form1"}, {"GroupBox2", "Form1"}, {"GroupBox3", "Form1"}, {"GroupBox4", "Form1"},
        {"Memo1", "GroupBox1"}, {"Memo2", "GroupBox2"}, {"Label1", "GroupBox3"}, {"Shape1", "GroupBox3"},
        {"ComboBox1", "GroupBox3"}, {"ComboBox2", "GroupBox3"}, {"ComboBox3", "GroupBox3"}, {"ComboBox4", "GroupBox3"},
        {"ComboBox5", "GroupBox3"}, {"Button1", "GroupBox3"}, {"Memo3", "GroupBox3"}, {"Button2", "GroupBox3"},
        {"Button3", "GroupBox3"}, {"Label2", "GroupBox3"}, {"Edit1", "GroupBox3"}, {"Label6", "GroupBox3"},
        {"Edit2", "GroupBox3"}, {"Label4", "GroupBox4"}, {"Memo4", "GroupBox4"}, {"Label5", "GroupBox4"},
        {"Memo5", "GroupBox4"},
    };
    std::vector<const QWidget*> placed;
    for (const auto& [name, parent] : places) {
        // findChild searches all descendants by objectName, so the parent check that follows is
        // what ties the control to its group.
        const auto* w = form_->findChild<QWidget*>(name);
        ASSERT_NE(w, nullptr) << name;
        ASSERT_EQ(w->parentWidget()->objectName().toStdString(), parent) << name;
        const QWidget* group = w->parentWidget();
        // geometry() is in the parent's coordinates and rect() is the group's own rectangle at the
        // origin, so both sides are in the same frame.
        EXPECT_TRUE(group->rect().contains(w->geometry())) << name << " reaches out of " << parent;
        for (const QWidget* other : placed) {
            // Only controls of the same group are compared; controls of different groups have
            // different coordinate frames.
            if (other->parentWidget() == group) {
                EXPECT_FALSE(w->geometry().intersects(other->geometry()))
                    << name << " lies on " << other->objectName().toStdString();
            }
        }
        // Only labels are checked for cut captions; qobject_cast gives null for every other
        // widget, which skips the check.
        if (const auto* label = qobject_cast<const QLabel*>(w)) {
            EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text())) << name << " is cut";
        }
        placed.push_back(w);
    }
    // Exactly four group boxes, so the form builds no group beyond those listed.
    EXPECT_EQ(form_->findChildren<QGroupBox*>().size(), 4);
}

// A bigger window gives the log the room, and the help the height; the boxes above the log and
// the row of controls along its top stay as they are, the row below it goes down with it.
TEST_F(KestrionWindowTest, ResizingGrowsTheLogAndTheHelp)
{
    // How much the window is enlarged past its starting size of 705 by 446.
    constexpr int dx = 300, dy = 200;
    // The expected change to each control: a move by moveX and moveY, then growth of its right and
    // bottom edges by growW and growH. For example, GroupBox4 moves 300 to the right and grows 200
    // taller, while Button2 only moves 200 down.
    struct Change {
        const char* name;
        int moveX, moveY, growW, growH;
    } changes[] = {
        {"GroupBox1", 0, 0, 0, 0},   {"GroupBox2", 0, 0, 0, 0},     {"GroupBox3", 0, 0, dx, dy}, {"GroupBox4", dx, 0, 0, dy},
        {"Memo3", 0, 0, dx, dy},     {"ComboBox1", 0, 0, 0, 0},     {"Button1", 0, 0, 0, 0},     {"Shape1", 0, 0, 0, 0},
        {"Button2", 0, dy, 0, 0},    {"Button3", 0, dy, 0, 0},      {"Label2", 0, dy, 0, 0},     {"Edit1", 0, dy, 0, 0},
        {"Label6", 0, dy, 0, 0},     {"Edit2", 0, dy, 0, 0},        {"Memo4", 0, 0, 0, 0},       {"Memo5", 0, 0, 0, dy},
    };
    std::vector<QRect> before;
    // Geometries are recorded in the order of changes, so before[i] belongs to changes[i] below.
    for (const Change& c : changes) before.push_back(form_->findChild<QWidget*>(c.name)->geometry());
    form_->resize(705 + dx, 446 + dy);
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        const Change& c = changes[i];
        const QRect now = form_->findChild<QWidget*>(c.name)->geometry();
        // translated() moves the whole rectangle, and adjusted(0, 0, w, h) then widens and
        // lengthens it without moving its top-left corner. Memo3 at its starting place therefore
        // ends up 300 wider and 200 taller.
        EXPECT_EQ(now, before[i].translated(c.moveX, c.moveY).adjusted(0, 0, c.growW, c.growH)) << c.name;
    }
    // Maximizing goes through the window system and finishes later, hence the wait before
    // restoring.
    form_->showMaximized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form_->isMaximized(); }));
    form_->showNormal();
    // Back at the starting size, every control must be exactly where it started, so growing and
    // shrinking leave no drift.
    form_->resize(705, 446);
    for (std::size_t i = 0; i < std::size(changes); ++i)
        EXPECT_EQ(form_->findChild<QWidget*>(changes[i].name)->geometry(), before[i]) << changes[i].name << " back at its place";
}

TEST_F(KestrionWindowTest, CaptionsHintsAndTextsAreTheToolsOwn)
{
    EXPECT_EQ(Utf8(form_->GroupBox1->title()), "目标字串[16进制]");
    EXPECT_EQ(Utf8(form_->GroupBox2->title()), "计算结果[16进制]");
    EXPECT_EQ(Utf8(form_->GroupBox3->title()), "串口发送/接收");
    EXPECT_EQ(Utf8(form_->GroupBox4->title()), "相关说明");
    EXPECT_EQ(Rtl::ToUtf8(form_->Label1->Caption()), "串口号          波特率         通讯协议     数据位 停止位");
    EXPECT_EQ(Rtl::ToUtf8(form_->Label2->Caption()), "发送间隔[ms]");
    EXPECT_EQ(Rtl::ToUtf8(form_->Label6->Caption()), "预收字节数:");
    EXPECT_EQ(Rtl::ToUtf8(form_->Label4->Caption()), "1.帮助说明:");
    EXPECT_EQ(Rtl::ToUtf8(form_->Label5->Caption()), "2.算法描述：");
    EXPECT_EQ(Utf8(form_->Button1->text()), "打开");
    EXPECT_EQ(Utf8(form_->Button2->text()), "手动发送");
    EXPECT_EQ(Utf8(form_->Button3->text()), "自动发送");
    // Both tags start at 0. Other tests see Button1's Tag become 1 once a click has opened a port,
    // and Button3's stay 0 when automatic sending is refused.
    EXPECT_EQ(form_->Button1->Tag(), 0);
    EXPECT_EQ(form_->Button3->Tag(), 0);
    EXPECT_EQ(Utf8(form_->Edit1->text()), "100");
    EXPECT_EQ(Utf8(form_->Edit2->text()), "8192");

    // Hints: stored on every control that has one, shown only inside the serial group.
    struct Hint {
        QWidget* control;
        const char* text;
        bool shown;
    } hints[] = {
        {form_->Memo1, "双击清屏！", false},
        {form_->Button1, "点击打开串口", true},
        {form_->Memo3, "双击清屏！", true},
        {form_->Edit2, "填0时表示自动判别", true},
        {form_->Edit1, "自动发送时，每帧等到上一帧的应答（或无应答）之后才发出", true},
        {form_->Label5, "点击查看用C语言实现算法的源代码！", false},
        {form_->Memo5, "点击“算法描述”查看C语言源代码！", false},
    };
    for (const Hint& h : hints) {
        // HintOf reads the stored hint, which is checked apart from toolTip(), so a hint can be
        // kept without being displayed.
        EXPECT_EQ(Rtl::ToUtf8(Vcl::HintOf(h.control)), h.text) << Utf8(h.control->objectName());
        EXPECT_EQ(Utf8(h.control->toolTip()), h.shown ? h.text : "") << Utf8(h.control->objectName());
    }

    // The help text is compared whole, including where each line breaks.
    EXPECT_EQ(Utf8(form_->Memo4->toPlainText()),
              "1.1. 在\"目标字串\"框内填写您要计算CRC16码的字串，\n"
              "当光标离开该框时程序即计算相应的CRC16码并自 动\n"
              "填写到\"计算结果\"框内；\n"
              "1.2. 当通过手动或自动发送时，将根据设置把\"计算结\n"
              "果\"框内的字串以16进制的形式通过串口进行发送；\n"
              "1.3. \"发送间隔时间\"是以ms为单位，这个参数只对自动\n"
              "发送有效；\n"
              "1.4. \"预接收字节数\"是指您发送生成指令后，下位机应\n"
              "该返回的字节数，当这个数字填写成0时，程序将根据\n"
              "功能号自动计算返回的字节数；");
    EXPECT_EQ(Utf8(form_->Memo5->toPlainText()),
              "2.1.置16位寄存器为全1，作为CRC寄存器。\n"
              "2.2.把一个8位数据与16位CRC寄存器的低字节相异或\n"
              "，把结果放于CRC寄存器中。\n"
              "2.3.把寄存器的内容右移一位（朝低位），用0填补最\n"
              "高位，检查最低位（移出位）。\n"
              "2.4.如果最低位为0，重复2.3（再移位）；如果最低位\n"
              "为1，CRC寄存器与多项式A001H（1010 0000 0000 0001\n"
              "）进行异或。\n"
              "2.5.重复2.3、2.4，直到右移8次，这样整个8位数据全\n"
              "部进行了处理。\n"
              "2.6.重复2.2－2.5，进行下一个8位数据的处理。\n"
              "2.7.将一帧的所有数据字节处理完后得到CRC-16寄存器\n"
              "。\n"
              "2.8.将CRC-16寄存器的低字节和高字节交换，得到的值\n"
              "即为CRC-16码。");
}

TEST_F(KestrionWindowTest, ListsHoldTheirEntriesAndStartingChoice)
{
    // All entries of a list, in list order.
    const auto items = [](const QComboBox* box) {
        std::vector<std::string> out;
        for (int i = 0; i < box->count(); ++i) out.push_back(Utf8(box->itemText(i)));
        return out;
    };
    std::vector<std::string> ports;
    // The numbers 1 to 9 get a leading zero and 10 to 16 do not, giving COM01 through COM09 and
    // then COM10 through COM16.
    for (int n = 1; n <= 16; ++n) ports.push_back((n < 10 ? "COM0" : "COM") + std::to_string(n));
    ports.push_back("ttyUSB0");  // the machine's other port, after the sixteen
    EXPECT_EQ(items(form_->ComboBox1), ports);
    // The machine's port shows what the machine says about it when hovered (here only the path
    // its name opens, and that the device directory has no such device: the fake tree lists it
    // but has no device behind it); the sixteen numbered entries nothing.
    const std::string hover = Utf8(form_->ComboBox1->itemData(16, Qt::ToolTipRole).toString());
    EXPECT_EQ(hover, dir_.Path() + "/dev/ttyUSB0, not present");
    // Index 0, COM01, carries no hover text.
    EXPECT_EQ(Utf8(form_->ComboBox1->itemData(0, Qt::ToolTipRole).toString()), "");
    EXPECT_EQ(items(form_->ComboBox2), (std::vector<std::string>{"110", "300", "600", "1200", "2400", "4800", "9600", "14400", "19200",
                                                                 "38400", "56000", "57600", "115200", "128000", "256000"}));
    EXPECT_EQ(items(form_->ComboBox3), (std::vector<std::string>{"None", "Even", "Odd", "Mark", "Space"}));
    EXPECT_EQ(items(form_->ComboBox4), (std::vector<std::string>{"7", "8"}));
    EXPECT_EQ(items(form_->ComboBox5), (std::vector<std::string>{"1", "2"}));

    // The starting text and item index of each list. They may disagree: ComboBox2's "9600" is
    // entry 6 of its list, yet ComboBox1's "COM01" and ComboBox3's "None" have index -1. In those
    // two boxes the text is set without choosing an entry.
    struct Start {
        Vcl::TComboBox* box;
        const char* text;
        int index;
        bool enabled;
    } starts[] = {
        {form_->ComboBox1, "COM01", -1, true}, {form_->ComboBox2, "9600", 6, true}, {form_->ComboBox3, "None", -1, true},
        {form_->ComboBox4, "8", 1, true},      {form_->ComboBox5, "1", -1, true},
    };
    for (const Start& s : starts) {
        EXPECT_EQ(Rtl::ToUtf8(s.box->Text()), s.text) << Utf8(s.box->objectName());
        EXPECT_EQ(s.box->ItemIndex(), s.index) << Utf8(s.box->objectName());
        EXPECT_EQ(s.box->isEnabled(), s.enabled) << Utf8(s.box->objectName());
        // Every list is editable, so its text can hold a value that is not one of its entries.
        EXPECT_TRUE(s.box->isEditable());
    }
}

TEST_F(KestrionWindowTest, BoxesHaveTheirColoursFontsAndScrollBars)
{
    // The three data boxes share a background colour, a bold 14-pixel font and a vertical scroll
    // bar that is always shown.
    for (Vcl::TMemo* memo : {form_->Memo1, form_->Memo2, form_->Memo3}) {
        EXPECT_EQ(memo->palette().color(QPalette::Base), QColor(166, 202, 240)) << Utf8(memo->objectName());
        EXPECT_EQ(memo->font().pixelSize(), 14);
        EXPECT_TRUE(memo->font().bold());
        EXPECT_EQ(Utf8(memo->font().family()), "黑体");
        EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    }
    EXPECT_FALSE(form_->Memo1->isReadOnly());
    // Only the request box, Memo1, accepts typing; the frame, the log and both help boxes are
    // read-only.
    for (Vcl::TMemo* memo : {form_->Memo2, form_->Memo3, form_->Memo4, form_->Memo5}) EXPECT_TRUE(memo->isReadOnly());
    for (Vcl::TMemo* memo : {form_->Memo4, form_->Memo5}) {
        EXPECT_EQ(memo->font().pixelSize(), 11) << "the window's font";
        EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded) << "a scroll bar only when the text overflows";
    }
    EXPECT_EQ(form_->Shape1->Brush.Color(), Vcl::clRed);
    for (QLabel* label : {static_cast<QLabel*>(form_->Label4), static_cast<QLabel*>(form_->Label5)}) {
        // The two help headings draw their text in the application's Base colour, not in the usual
        // text colour.
        EXPECT_EQ(label->palette().color(QPalette::WindowText), QApplication::palette().color(QPalette::Base)) << Utf8(label->objectName());
    }
    // Only Label5 gets the pointing hand among the headings, matching the test where clicking it
    // opens a page and clicking Label4 does nothing.
    EXPECT_EQ(form_->Label4->cursor().shape(), Qt::WhatsThisCursor);
    EXPECT_EQ(form_->Label5->cursor().shape(), Qt::PointingHandCursor);
    for (QWidget* button : {form_->Button1, form_->Button2, form_->Button3}) EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(KestrionWindowTest, RendersWithTheIndicatorAndChineseTexts)
{
    // grab() paints the window into a pixmap, so pixels can be checked without a visible screen.
    const QImage image = form_->grab().toImage();
    ASSERT_EQ(image.size(), QSize(705, 446));
    const QString path = QString::fromStdString(std::string(KESTRION_SCREENSHOT_DIR) + "/kestrion-window.png");
    EXPECT_TRUE(image.save(path));
    // The indicator's centre is red; the window's background teal.
    EXPECT_EQ(image.pixelColor(form_->GroupBox3->pos() + form_->Shape1->geometry().center()), QColor(255, 0, 0));
    // A point 5 pixels in from the right edge and 6 up from the bottom must show the window's own
    // background.
    EXPECT_EQ(image.pixelColor(700, 440), QColor(0, 128, 128));
    // The group captions are drawn: some pixels of the caption row of GroupBox4 are not teal.
    int inked = 0;
    for (int x = 380; x < 460; ++x) {
        // The comparison adds one for each pixel that differs from the background, across an 80 by
        // 12 area of 960 pixels.
        for (int y = 8; y < 20; ++y) inked += image.pixelColor(x, y) != QColor(0, 128, 128);
    }
    // More than 20 inked pixels means caption text was drawn there, not just a frame line.
    EXPECT_GT(inked, 20);
}

TEST_F(KestrionWindowTest, StartsWithTheDefaultRequestAndNoFrame)
{
    EXPECT_EQ(Rtl::ToUtf8(form_->Memo1->Text()), "01 01 00 00 00 08 ");
    EXPECT_EQ(Rtl::ToUtf8(form_->Memo2->Text()), "");
    // No frame exists until the request box is left, even though Memo1 already holds the default
    // request.
    EXPECT_TRUE(CommandBytes.empty());
    EXPECT_EQ(SendInterval, 100u);
    // The timer's period mirrors SendInterval from the start, but the timer stays off until
    // automatic sending begins.
    EXPECT_EQ(form_->Timer1->Interval(), 100u);
    EXPECT_FALSE(form_->Timer1->Enabled());
}

TEST_F(KestrionWindowTest, IntervalRuleFallsBackTo100OutsideItsRange)
{
    // text is what is typed into Edit1; shown is what the box holds after the rule has run, and
    // interval is the resulting period. Values from 1 to 65000 are kept. Anything else, including
    // the empty string and "-5", is replaced by 100 in both the box and the timer.
    struct Case {
        const char* text;
        const char* shown;
        unsigned interval;
    } cases[] = {
        {"0", "100", 100}, {"65001", "100", 100}, {"-5", "100", 100}, {"", "100", 100},
        {"1", "1", 1},     {"65000", "65000", 65000}, {"250", "250", 250},
    };
    for (const Case& c : cases) {
        // Starting each case from "7" makes each case's text a change from a known, valid value.
        form_->Edit1->setText("7");
        form_->Edit1->setText(c.text);
        EXPECT_EQ(Utf8(form_->Edit1->text()), c.shown) << c.text;
        EXPECT_EQ(SendInterval, c.interval) << c.text;
        EXPECT_EQ(form_->Timer1->Interval(), c.interval) << c.text;
    }
    // Out-of-range values are corrected without an error box.
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(KestrionWindowTest, IntervalThatIsNotANumberShowsTheErrorAndKeepsThePeriod)
{
    form_->Edit1->setText("250");
    // Selecting all lets the typed "a" replace "250" entirely.
    form_->Edit1->selectAll();
    QTest::keyClicks(form_->Edit1, "a");
    EXPECT_EQ(boxes_, std::vector<std::string>{"'a' is not a valid integer value"});
    // Each keystroke reruns the rule, so one more box appears per key, each quoting the whole text
    // at that moment.
    QTest::keyClicks(form_->Edit1, "bc");
    EXPECT_EQ(Utf8(form_->Edit1->text()), "abc") << "the letters stay in the box";
    EXPECT_EQ(boxes_.back(), "'abc' is not a valid integer value");
    // A non-number leaves the last valid period, 250, in place.
    EXPECT_EQ(SendInterval, 250u);
    EXPECT_EQ(form_->Timer1->Interval(), 250u);
}

TEST_F(KestrionWindowTest, TypingInTheBytesToReceiveBoxOnlyReappliesTheInterval)
{
    // With signals blocked, Edit1 holds "0" without the interval rule running on it.
    form_->Edit1->blockSignals(true);
    form_->Edit1->setText("0");  // not yet seen by the rule
    form_->Edit1->blockSignals(false);
    form_->Edit2->selectAll();
    // Typing "00" over Edit2's selected "8192" changes Edit2, and that change reruns the interval
    // rule on Edit1's "0", which becomes "100".
    QTest::keyClicks(form_->Edit2, "00");
    EXPECT_EQ(Utf8(form_->Edit2->text()), "00");
    EXPECT_EQ(Utf8(form_->Edit1->text()), "100") << "Edit2's change ran the rule on Edit1";
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(KestrionWindowTest, LeavingTheRequestBoxBuildsTheFrameAndLeavesItsTextEndingInOneSpace)
{
    // One space is appended only when the text does not already end in one. "…08" gains a space,
    // "…08  " keeps its two spaces, and "…08\n" becomes "…08\n ". Leaving the box three times
    // shows that nothing further is added after the first time.
    struct Case {
        const char* typed;
        const char* kept;  // after leaving the box, three times
    } cases[] = {
        {"01 01 00 00 00 08 ", "01 01 00 00 00 08 "},
        {"01 01 00 00 00 08", "01 01 00 00 00 08 "},
        {"01 01 00 00 00 08  ", "01 01 00 00 00 08  "},
        {"01 01 00 00 00 08\n", "01 01 00 00 00 08\n "},
    };
    for (const Case& c : cases) {
        form_->Memo1->SetText(Rtl::FromUtf8(c.typed));
        for (int i = 0; i < 3; ++i) {
            // Focus goes in by mouse and out by Tab reason. Such a move counts as leaving the box,
            // unlike the window switch at the end of this test.
            form_->Memo1->setFocus(Qt::MouseFocusReason);
            form_->Edit1->setFocus(Qt::TabFocusReason);
            EXPECT_EQ(Rtl::ToUtf8(form_->Memo1->Text()), c.kept) << c.typed << " left " << i + 1 << " times";
            // The frame is the request followed by its two CRC bytes, low byte first: 3D then CC.
            EXPECT_EQ(Rtl::ToUtf8(form_->Memo2->Text()), "01 01 00 00 00 08 3D CC ") << c.typed;
        }
    }
    // The CRC value 0xCC3D is stored whole; its low byte 3D goes first in the frame.
    EXPECT_EQ(CrcValue, 0xCC3D);
    // The bytes sent are the six request bytes plus the two CRC bytes.
    EXPECT_EQ(CommandBytes, (Kestrion::TBytes{0x01, 0x01, 0x00, 0x00, 0x00, 0x08, 0x3D, 0xCC}));
    EXPECT_TRUE(boxes_.empty());

    // Switching to another window is not leaving the box.
    form_->Memo1->SetText(u"01 01 00 00 00 08");
    form_->Memo1->setFocus(Qt::MouseFocusReason);
    // A focus loss with the active-window reason is what switching windows sends. The text keeps
    // its missing trailing space, so no frame was rebuilt.
    QFocusEvent away(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QCoreApplication::sendEvent(form_->Memo1, &away);
    EXPECT_EQ(Rtl::ToUtf8(form_->Memo1->Text()), "01 01 00 00 00 08");
}

// Tab in the one-line request moves on, as in every other box; it types no tab.
TEST_F(KestrionWindowTest, TabLeavesTheRequestBox)
{
    form_->Memo1->SetText(u"01 03 00 00 00 01");
    form_->Memo1->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(form_->Memo1, Qt::Key_Tab);
    EXPECT_FALSE(form_->Memo1->hasFocus());
    EXPECT_EQ(Rtl::ToUtf8(form_->Memo1->Text()), "01 03 00 00 00 01 ");
    // Tab rebuilt the frame from "01 03 00 00 00 01", adding 84 0A.
    EXPECT_EQ(Rtl::ToUtf8(form_->Memo2->Text()), "01 03 00 00 00 01 84 0A ") << "leaving by Tab builds the frame";
}

TEST_F(KestrionWindowTest, DoubleClickClearsTheRequestButNotTheFrameUntilTheBoxIsLeft)
{
    EnterRequest("01 03 00 00 00 01");
    EXPECT_EQ(Rtl::ToUtf8(form_->Memo2->Text()), "01 03 00 00 00 01 84 0A ");
    // A double click empties only the request box. The frame and its bytes stay as they were until
    // the box is left.
    QTest::mouseDClick(form_->Memo1->viewport(), Qt::LeftButton);
    EXPECT_EQ(Rtl::ToUtf8(form_->Memo1->Text()), "");
    EXPECT_EQ(Rtl::ToUtf8(form_->Memo2->Text()), "01 03 00 00 00 01 84 0A ");
    EXPECT_EQ(CommandBytes.size(), 8u);
    // Leaving the now empty box reports the error, then clears both the frame text and
    // CommandBytes.
    form_->Edit1->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(boxes_, std::vector<std::string>{"目标字串为空或无有效字符！"});
    EXPECT_EQ(Rtl::ToUtf8(form_->Memo2->Text()), "");
    EXPECT_TRUE(CommandBytes.empty());
}

TEST_F(KestrionWindowTest, DoubleClickClearsTheLog)
{
    form_->Memo3->Lines.Add(u"TX:01 ");
    form_->Memo3->Lines.Add(u"RX:02 ");
    EXPECT_EQ(Log(), (std::vector<std::string>{"TX:01 ", "RX:02 "}));
    QTest::mouseDClick(form_->Memo3->viewport(), Qt::LeftButton);
    EXPECT_TRUE(Log().empty());
}

TEST_F(KestrionWindowTest, AlgorithmHeadingOpensThePageAndTheOtherHelpDoesNothing)
{
    // Label4 and the two help boxes open nothing; only the Label5 click reaches opened_.
    Click(form_->Label4);
    Click(form_->Memo4->viewport());
    Click(form_->Memo5->viewport());
    EXPECT_TRUE(opened_.empty());
    Click(form_->Label5);
    ASSERT_EQ(opened_.size(), 1u);
    // rfind with position 0 can only match at the start, so this checks that the page opened is an
    // https address.
    EXPECT_EQ(opened_[0].rfind("https://", 0), 0u);
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(KestrionWindowTest, SendingWithoutAFrameIsRefused)
{
    // An empty request is refused on leaving the box, and the frame stays empty.
    EnterRequest("");
    EXPECT_EQ(boxes_, std::vector<std::string>{"目标字串为空或无有效字符！"});
    Click(form_->Button2);  // opens COM1, then finds Memo2 empty
    EXPECT_EQ(boxes_.back(), "不能发空信息!");
    // Button1's Tag of 1 shows the port was opened even though nothing was sent.
    EXPECT_EQ(form_->Button1->Tag(), 1);
    Click(form_->Button3);
    // Automatic sending adds the third box and refuses the same way: the tag stays 0, the timer
    // stays off and the log remains empty.
    EXPECT_EQ(boxes_.size(), 3u);
    EXPECT_EQ(boxes_.back(), "不能发空信息!");
    EXPECT_EQ(form_->Button3->Tag(), 0);
    EXPECT_FALSE(form_->Timer1->Enabled());
    EXPECT_TRUE(Log().empty());
}

// Ports that come and go change the machine ports of the list; a chosen one moves with its entry
// and keeps its text, and the hover texts go with their entries.
TEST_F(KestrionWindowTest, PortsThatComeAndGoRefreshTheListKeepingTheChoice)
{
    // Index 16 is the machine's ttyUSB0, just after the sixteen numbered ports.
    form_->ComboBox1->setCurrentIndex(16);
    ASSERT_EQ(Rtl::ToUtf8(form_->ComboBox1->Text()), "ttyUSB0");
    PlugPort("ttyACM0");
    ASSERT_TRUE(WaitForMachinePorts({"ttyACM0", "ttyUSB0"}));
    // ttyACM0 is listed ahead of ttyUSB0, so the chosen port moves from index 16 to 17 and keeps
    // its text.
    EXPECT_EQ(form_->ComboBox1->ItemIndex(), 17);
    EXPECT_EQ(Rtl::ToUtf8(form_->ComboBox1->Text()), "ttyUSB0");
    // Each hover text moves with its own entry, so index 16 now describes ttyACM0.
    EXPECT_TRUE(Utf8(form_->ComboBox1->itemData(16, Qt::ToolTipRole).toString()).ends_with("/ttyACM0"));
    EXPECT_TRUE(Utf8(form_->ComboBox1->itemData(17, Qt::ToolTipRole).toString()).starts_with(dir_.Path() + "/dev/ttyUSB0"));
    UnplugPort("ttyACM0");
    ASSERT_TRUE(WaitForMachinePorts({"ttyUSB0"}));
    // Once ttyACM0 is gone, the choice returns to index 16.
    EXPECT_EQ(form_->ComboBox1->ItemIndex(), 16);
    EXPECT_EQ(Rtl::ToUtf8(form_->ComboBox1->Text()), "ttyUSB0");
}

namespace {

// The settings file where the fixture's configuration folder puts it.
std::string SettingsFile(const TestSupport::TempDir& dir)
{
    // Under the fixture's temporary folder, so each test starts without settings from an earlier
    // run.
    return dir.Path() + "/config/kestrion/kestrion.conf";
}

}  // namespace

// The boxes a user sets are there again at the next start: written when the window closes, read
// when it is made.
TEST_F(KestrionWindowTest, SettingsAreKeptFromOneRunToTheNext)
{
    form_->ComboBox1->setCurrentIndex(2);
    form_->ComboBox2->setCurrentIndex(9);
    form_->ComboBox3->setCurrentIndex(1);
    form_->ComboBox4->setCurrentIndex(0);
    form_->ComboBox5->setCurrentIndex(1);
    // A request holding a line break, a backslash and a trailing space checks that saving and
    // reading back keep such characters.
    form_->Memo1->SetText(u"01 03 00 00\n00 0A \\ ");
    form_->Edit1->setText("250");
    form_->Edit2->setText("0");
    // Closing the window is what writes the settings file.
    form_->close();
    ASSERT_TRUE(std::filesystem::exists(SettingsFile(dir_)));

    // Assigning the new window destroys the old one. Form1 is then pointed at the new window, and
    // AfterConstruction reads the saved settings.
    form_ = std::make_unique<TForm1>();
    Form1 = form_.get();
    form_->AfterConstruction();
    const struct {
        Vcl::TComboBox* box;
        const char* text;
        int index;
    } lists[] = {{form_->ComboBox1, "COM03", 2}, {form_->ComboBox2, "38400", 9}, {form_->ComboBox3, "Even", 1},
                 {form_->ComboBox4, "7", 0},     {form_->ComboBox5, "2", 1}};
    for (const auto& l : lists) {
        EXPECT_EQ(Rtl::ToUtf8(l.box->Text()), l.text) << Utf8(l.box->objectName());
        EXPECT_EQ(l.box->ItemIndex(), l.index) << Utf8(l.box->objectName());
    }
    EXPECT_EQ(Rtl::ToUtf8(form_->Memo1->Text()), "01 03 00 00\n00 0A \\ ");
    EXPECT_EQ(Utf8(form_->Edit1->text()), "250");
    // The timer gets 250 too, so the loaded interval passes through the same rule as typed text.
    EXPECT_EQ(form_->Timer1->Interval(), 250u);
    EXPECT_EQ(Utf8(form_->Edit2->text()), "0");
    EXPECT_TRUE(boxes_.empty()) << testing::PrintToString(boxes_);
}

// A settings file that cannot be read or is damaged is left alone: the window starts as it
// always did, and stderr says why.
TEST_F(KestrionWindowTest, DamagedOrUnreadableSettingsAreIgnoredWithANote)
{
    struct Case {
        // A null content puts a folder where the settings file should be.
        const char* content;  // nullptr: a folder where the file should be
        const char* note;
    } cases[] = {
        {"interval=abc\n", "is damaged (line 1"},
        {"expect=9000\n", "is damaged (line 1"},
        {"port=COM03\nwho knows\n", "is damaged (line 2"},
        {"colour=teal\n", "is damaged (line 1"},
        {"request=01 \\q\n", "is damaged (line 1"},
        {nullptr, "cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content ? c.content : "a folder");
        // remove_all deletes either a file or a folder left by the case before.
        std::filesystem::remove_all(SettingsFile(dir_));
        if (c.content) {
            dir_.WriteFile("config/kestrion/kestrion.conf", c.content);
        } else {
            // A folder at the file's path cannot be read as settings, which gives the "cannot be
            // read" note.
            dir_.MakeDir("config/kestrion/kestrion.conf");
        }
        // Only the stderr written while the window is built is captured and searched for the note.
        testing::internal::CaptureStderr();
        form_ = std::make_unique<TForm1>();
        Form1 = form_.get();
        form_->AfterConstruction();
        const std::string err = testing::internal::GetCapturedStderr();
        // The note names the settings file's full path, followed by the reason.
        EXPECT_NE(err.find("kestrion: " + SettingsFile(dir_) + " " + c.note), std::string::npos) << err;
        // Even in "port=COM03\nwho knows\n", whose first line alone would be valid, the port stays
        // COM01. A file with one bad line is ignored entirely.
        EXPECT_EQ(Rtl::ToUtf8(form_->ComboBox1->Text()), "COM01");
        EXPECT_EQ(Rtl::ToUtf8(form_->Memo1->Text()), "01 01 00 00 00 08 ");
        EXPECT_EQ(Utf8(form_->Edit1->text()), "100");
        EXPECT_EQ(Utf8(form_->Edit2->text()), "8192");
        // A damaged file gives only the stderr note, never a message box.
        EXPECT_TRUE(boxes_.empty()) << testing::PrintToString(boxes_);
    }
}
