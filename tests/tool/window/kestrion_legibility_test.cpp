// Kestrion's window as a person reads and uses it, judged by geometry with the metrics of the
// fonts actually used: every list entry fits its dropped-down list, the closed boxes show their
// whole text, the help boxes show every line or scroll to the last one, and opening the port
// list and leaving it with Esc changes nothing.
#include <QAbstractItemView>
#include <QLineEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextCursor>

#include "tests/support/KestrionWindow.h"

using TestSupport::KestrionWindowTest;

namespace {

// The widest text the edit line can show without scrolling: its width less the margins that
// QLineEdit keeps on either side of the text.
int EditTextWidth(const QLineEdit& edit)
{
    constexpr int kLineEditMargin = 2;
    const QMargins m = edit.textMargins();
    return edit.width() - m.left() - m.right() - 2 * kLineEditMargin;
}

std::vector<Vcl::TComboBox*> Lists(TForm1& form)
{
    return {form.ComboBox1, form.ComboBox2, form.ComboBox3, form.ComboBox4, form.ComboBox5};
}

}  // namespace

TEST_F(KestrionWindowTest, EveryListEntryFitsItsDroppedList)
{
    for (Vcl::TComboBox* box : Lists(*form_)) {
        box->setEnabled(true);
        box->showPopup();
        QAbstractItemView* view = box->view();
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->isVisible(); })) << box->objectName().toStdString();
        const int textArea = view->viewport()->width();
        for (int i = 0; i < box->count(); ++i) {
            const QModelIndex index = box->model()->index(i, 0);
            const QString text = box->itemText(i);
            EXPECT_LE(view->sizeHintForIndex(index).width(), textArea) << box->objectName().toStdString() << " " << text.toStdString();
            EXPECT_LE(QFontMetrics(view->font()).horizontalAdvance(text), view->visualRect(index).width())
                << box->objectName().toStdString() << " " << text.toStdString();
        }
        box->hidePopup();
    }
}

TEST_F(KestrionWindowTest, ClosedBoxesShowTheirWholeText)
{
    for (Vcl::TComboBox* box : Lists(*form_)) {
        for (int i = 0; i < box->count(); ++i) {
            box->setCurrentIndex(i);
            const QLineEdit& edit = *box->lineEdit();
            EXPECT_LE(edit.fontMetrics().horizontalAdvance(edit.text()), EditTextWidth(edit))
                << box->objectName().toStdString() << " " << edit.text().toStdString() << " in " << QFontInfo(edit.font()).family().toStdString() << " "
                << QFontInfo(edit.font()).pixelSize() << " px";
        }
    }
}

TEST_F(KestrionWindowTest, HelpBoxesShowEveryLineOrScrollToTheLastOne)
{
    for (Vcl::TMemo* memo : {form_->Memo4, form_->Memo5}) {
        const std::string name = memo->objectName().toStdString();
        QScrollBar* bar = memo->verticalScrollBar();
        EXPECT_EQ(bar->maximum(), 0) << name << ": with the project's fonts every line shows without scrolling";
        if (bar->maximum() > 0) {
            EXPECT_TRUE(bar->isVisible()) << name << " hides lines without a scroll bar";
            bar->setValue(bar->maximum());
        }
        QTextCursor end(memo->document());
        end.movePosition(QTextCursor::End);
        const QRect lastLine = memo->cursorRect(end);
        EXPECT_LE(lastLine.bottom(), memo->viewport()->height()) << name << ": the last line is cut";
        EXPECT_GE(lastLine.top(), 0) << name;
        // Every line whole on one line of the box: none wraps or runs past the right edge.
        const QFontMetrics metrics(memo->font());
        const double room = memo->viewport()->width() - 2 * memo->document()->documentMargin();
        for (QTextBlock b = memo->document()->begin(); b.isValid(); b = b.next()) {
            EXPECT_LE(metrics.horizontalAdvance(b.text()), room) << name << ": " << b.text().toStdString();
            EXPECT_EQ(b.layout()->lineCount(), 1) << name << " wraps " << b.text().toStdString();
        }
    }
}

TEST_F(KestrionWindowTest, OpeningThePortListAndLeavingItWithEscapeKeepsThePortOpen)
{
    EnterRequest("01 03 00 00 00 01");
    Click(form_->Button3);
    ASSERT_EQ(form_->Button1->Tag(), 1) << testing::PrintToString(boxes_);
    ASSERT_EQ(form_->Button3->Tag(), 1);

    form_->ComboBox1->setFocus(Qt::MouseFocusReason);
    QTest::mouseClick(form_->ComboBox1, Qt::LeftButton, {}, QPoint(form_->ComboBox1->width() - 5, form_->ComboBox1->height() / 2));
    QAbstractItemView* view = form_->ComboBox1->view();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->isVisible(); }));
    QTest::keyClick(view, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->isVisible(); }));

    EXPECT_EQ(form_->Button1->Tag(), 1) << "the port stays open";
    EXPECT_EQ(form_->Button3->Tag(), 1) << "the automatic send goes on";
    EXPECT_EQ(Rtl::ToUtf8(form_->ComboBox1->Text()), "COM01");
    Click(form_->Button1);
}
