// Kestrion's log (Memo3): it keeps the most recent 100,000 lines, shows added lines soon without
// painting once per line, and saves its lines as UTF-8 text from its context menu.
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QFile>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTimer>

#include "platform/qt/MessageDialogs.h"
#include "platform/qt/QtText.h"
#include "tests/support/KestrionWindow.h"

using TestSupport::KestrionWindowTest;

namespace {

constexpr int kKeptLines = 100000;

UnicodeString Line(int i)
{
    return Rtl::FromUtf8("RX:" + std::to_string(i) + " ");
}

// Opens the log's context menu as a right click does and picks the entry with this text; the
// texts of all its entries.
std::vector<std::string> PickFromContextMenu(Vcl::TMemo& memo, const QString& entry)
{
    std::vector<std::string> entries;
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr) return;
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator()) entries.push_back(action->text().toStdString());
        }
        for (QAction* action : menu->actions()) {
            if (action->text() == entry) {
                menu->setActiveAction(action);
                QTest::keyClick(menu, Qt::Key_Return);
                return;
            }
        }
        menu->close();
    });
    const QPoint at = memo.viewport()->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, memo.viewport()->mapToGlobal(at));
    QApplication::sendEvent(memo.viewport(), &event);
    return entries;
}

}  // namespace

TEST_F(KestrionWindowTest, LogKeepsTheMostRecentLinesAndTheOldestLeaveFromTheTop)
{
    Vcl::TMemo& log = *form_->Memo3;
    for (int i = 1; i <= kKeptLines + 5; ++i) log.Lines.Add(Line(i));
    const std::vector<std::string> lines = Log();
    ASSERT_EQ(lines.size(), static_cast<size_t>(kKeptLines));
    EXPECT_EQ(lines.front(), "RX:6 ");
    EXPECT_EQ(lines.back(), "RX:100005 ");

    // And so on as more come, one at a time.
    log.Lines.Add(Line(kKeptLines + 6));
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.document()->lastBlock().text() == "RX:100006 "; }));
    EXPECT_EQ(log.document()->blockCount(), kKeptLines);
    EXPECT_EQ(log.document()->firstBlock().text().toStdString(), "RX:7 ");
}

TEST_F(KestrionWindowTest, AddedLinesShowSoonAndTogether)
{
    Vcl::TMemo& log = *form_->Memo3;
    log.Lines.Add(u"TX:01 ");
    log.Lines.Add(u"RX:02 ");
    EXPECT_TRUE(log.toPlainText().isEmpty()) << "not yet shown";
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.document()->blockCount() == 2; }, 10 * Vcl::TMemo::kShowLinesMs));
    EXPECT_EQ(log.toPlainText().toStdString(), "TX:01 \nRX:02 ");
    // The newest line is in view.
    EXPECT_EQ(log.verticalScrollBar()->value(), log.verticalScrollBar()->maximum());

    log.Lines.Add(u"TX:03 ");
    log.SetText(u"");
    QTest::qWait(2 * Vcl::TMemo::kShowLinesMs);
    EXPECT_TRUE(log.toPlainText().isEmpty()) << "clearing drops lines not yet shown too";
}

TEST_F(KestrionWindowTest, LogSavesItsLinesAsUtf8FromItsContextMenu)
{
    Vcl::TMemo& log = *form_->Memo3;
    log.Lines.Add(u"TX:01 01 00 00 00 08 3D CC ");
    log.Lines.Add(u"RX:01 01 01 00 51 89 [数据校验失败]");
    const std::string path = dir_.Path() + "/log.txt";
    std::vector<std::string> asked;
    QtPlatform::SetSaveFileNameHandler([&](const UnicodeString& caption, const UnicodeString& suggested) {
        asked.push_back(Rtl::ToUtf8(caption) + " " + Rtl::ToUtf8(suggested));
        return Rtl::FromUtf8(path);
    });

    const std::vector<std::string> entries = PickFromContextMenu(log, QString::fromUtf8("另存为…"));
    QtPlatform::SetSaveFileNameHandler(nullptr);

    EXPECT_EQ(entries, (std::vector<std::string>{"复制", "全选", "另存为…"})) << "the window's language";
    EXPECT_EQ(asked, std::vector<std::string>{"另存为 log.txt"});
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), "TX:01 01 00 00 00 08 3D CC \nRX:01 01 01 00 51 89 [数据校验失败]\n");
    EXPECT_TRUE(boxes_.empty()) << testing::PrintToString(boxes_);
}

// Copy and Select All of the window's own menu do what they say.
TEST_F(KestrionWindowTest, LogMenuCopiesAndSelectsAll)
{
    Vcl::TMemo& log = *form_->Memo3;
    log.Lines.Add(u"TX:01 ");
    log.Lines.Add(u"RX:02 ");
    QApplication::clipboard()->clear();
    PickFromContextMenu(log, QString::fromUtf8("全选"));
    EXPECT_EQ(log.textCursor().selectedText().toStdString(), "TX:01 \u2029RX:02 ");
    PickFromContextMenu(log, QString::fromUtf8("复制"));
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "TX:01 \nRX:02 ");
}

// The box says which file and why, in the window's language with the system's reason.
TEST_F(KestrionWindowTest, SavingIntoAFileThatCannotBeWrittenSaysWhy)
{
    form_->Memo3->Lines.Add(u"TX:01 ");
    const std::string path = dir_.Path() + "/no-such-folder/log.txt";
    QtPlatform::SetSaveFileNameHandler([&](const UnicodeString&, const UnicodeString&) { return Rtl::FromUtf8(path); });
    PickFromContextMenu(*form_->Memo3, QString::fromUtf8("另存为…"));
    QtPlatform::SetSaveFileNameHandler(nullptr);
    EXPECT_EQ(boxes_, std::vector<std::string>{"无法保存到 " + path + ": No such file or directory"});
}
