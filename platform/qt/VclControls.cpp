/*
 * Implements the class-library controls on Qt widgets. Each converts text between UnicodeString
 * and QString at its edge and turns Qt signals or overridden event handlers into its TNotifyEvent
 * fields through Fire. TMemo holds added lines in added_ and shows them when a single-shot timer
 * fires, or at once when its text is read, saved or its context menu opens. TComboBox fits its
 * edit field's font again after any change to its text, font or size. TTimer keeps its own enabled
 * and interval state and starts or stops the QTimer in Update after each change.
 */
#include "platform/qt/VclControls.h"

#include <QAbstractItemView>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QMenu>
#include <QSaveFile>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <algorithm>
#include <memory>

#include "platform/qt/Look.h"
#include "platform/qt/MessageDialogs.h"
#include "platform/qt/QtText.h"
#include "platform/qt/VclEvents.h"

using Rtl::TObject;
using Rtl::UnicodeString;

namespace Vcl {

using QtPlatform::FromQString;
using QtPlatform::ToQString;

namespace {

// Walks up from the control through its ancestors and uses the first "showHint" property it finds.
// The nearest one decides, so a child's false overrides a parent's true; with none anywhere, the
// hint stays hidden.
bool ShowsHint(const QWidget* control)
{
    for (const QWidget* w = control; w != nullptr; w = w->parentWidget()) {
        const QVariant showHint = w->property("showHint");
        if (showHint.isValid()) return showHint.toBool();
    }
    return false;
}

}  // namespace

UnicodeString HintOf(const QWidget* control)
{
    return FromQString(control->property("hint").toString());
}

void SetHint(QWidget* control, const UnicodeString& hint)
{
    // The hint is stored even while it is hidden, so HintOf returns it and TForm::Loaded can apply
    // it again.
    control->setProperty("hint", ToQString(hint));
    // An empty tool tip keeps Qt from showing any.
    control->setToolTip(ShowsHint(control) ? ToQString(hint) : QString());
}

// ---------------------------------------------------------------------------------------------

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent)
{
    showAdded_.setSingleShot(true);
    showAdded_.setInterval(kShowLinesMs);
    QObject::connect(&showAdded_, &QTimer::timeout, this, [this] { ShowAddedLines(); });
}

UnicodeString TMemo::Text() const
{
    // Shows the pending lines first, so the text returned includes lines added less than
    // kShowLinesMs ago.
    ShowAddedLines();
    return FromQString(toPlainText());
}

void TMemo::SetText(const UnicodeString& text)
{
    // Drops the lines not yet shown; otherwise they would appear below the new text when the timer
    // fires.
    added_.clear();
    setPlainText(ToQString(text));
}

void TMemo::TLines::Add(const UnicodeString& line)
{
    memo_.added_.append(ToQString(line));
    // Starts the timer only when it is idle, so a burst of lines shows 50 ms after its first line
    // rather than being pushed back by each later one.
    if (!memo_.showAdded_.isActive()) memo_.showAdded_.start();
}

void TMemo::ShowAddedLines() const
{
    if (added_.isEmpty()) return;
    // One append per flush lays the box out once; for example, pending "a", "b" and "c" become a
    // single append of "a\nb\nc", which adds three lines.
    const QString lines = added_.join(QChar('\n'));
    added_.clear();
    // Showing is no change of the text the box holds.
    const_cast<TMemo*>(this)->appendPlainText(lines);
}

void TMemo::OfferSaveAs(const TSaveAsTexts& texts)
{
    saveAs_ = texts;
}

UnicodeString TMemo::SaveToFile(const UnicodeString& path) const
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // save leaves an existing file as it was.
    QSaveFile file(ToQString(path));
    if (!file.open(QIODevice::WriteOnly)) return FromQString(file.errorString());
    // Text() shows the pending lines first, so the file gets every line added so far.
    const QByteArray text = ToQString(Text()).toUtf8();
    file.write(text);
    // A trailing newline ends the last line; an empty box gives a zero-byte file.
    if (!text.isEmpty()) file.write("\n");
    // Write errors surface here, because commit fails when any earlier write failed.
    if (!file.commit()) return FromQString(file.errorString());
    return {};
}

void TMemo::contextMenuEvent(QContextMenuEvent* event)
{
    // Without OfferSaveAs, the box keeps Qt's standard menu.
    if (!saveAs_) {
        QPlainTextEdit::contextMenuEvent(event);
        return;
    }
    // Shown first so that the enabled states below, and Select All, take in every added line.
    ShowAddedLines();
    QMenu menu;
    QAction* copying = menu.addAction(ToQString(saveAs_->Copy));
    copying->setShortcut(QKeySequence::Copy);
    // Copy is enabled only with a selection; Select All and Save as only when the document has
    // text.
    copying->setEnabled(textCursor().hasSelection());
    QAction* selecting = menu.addAction(ToQString(saveAs_->SelectAll));
    selecting->setShortcut(QKeySequence::SelectAll);
    selecting->setEnabled(!document()->isEmpty());
    menu.addSeparator();
    QAction* saveAs = menu.addAction(ToQString(saveAs_->SaveAs));
    saveAs->setEnabled(!document()->isEmpty());
    // A dismissed menu returns null, which matches none of the actions.
    QAction* chosen = menu.exec(event->globalPos());
    if (chosen == copying) copy();
    if (chosen == selecting) selectAll();
    if (chosen != saveAs) return;
    // The copy keeps the texts fixed while the modal dialogs below run their own event loops.
    const TSaveAsTexts texts = *saveAs_;
    const UnicodeString path = QtPlatform::AskSaveFileName(this, texts.Title, u"log.txt");
    // An empty path means the user cancelled the dialog.
    if (path.empty()) return;
    // For example, CannotSave "Cannot save " with the path /tmp/log.txt gives "Cannot save
    // /tmp/log.txt: " followed by the system's reason.
    if (const UnicodeString reason = SaveToFile(path); !reason.empty())
        QtPlatform::MessageBox(this, texts.CannotSave + path + u": " + reason, texts.Title, QtPlatform::MB_OK | QtPlatform::MB_ICONERROR);
}

void TMemo::changeEvent(QEvent* event)
{
    QPlainTextEdit::changeEvent(event);
    if (event->type() != QEvent::FontChange) return;
    // The class library's edit boxes keep a couple of pixels between frame and text. Set when the
    // form's font arrives, after the form resource has given the text (which resets the margin).
    constexpr int kTextMargin = 2;
    document()->setDocumentMargin(kTextMargin);
}

void TMemo::focusOutEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusOutEvent(event);
    // Switching to another window, or a popup, leaves the focus where it is within this one.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason) return;
    Fire(OnExit, static_cast<TObject*>(this));
}

void TMemo::mouseDoubleClickEvent(QMouseEvent* event)
{
    QPlainTextEdit::mouseDoubleClickEvent(event);
    Fire(OnDblClick, static_cast<TObject*>(this));
}

// ---------------------------------------------------------------------------------------------

TEdit::TEdit(QWidget* parent) : QLineEdit(parent)
{
    // textChanged is emitted for setText as well as for typing, so SetText raises OnChange too.
    connect(this, &QLineEdit::textChanged, this, [this] { Fire(OnChange, static_cast<TObject*>(this)); });
}

UnicodeString TEdit::Text() const
{
    return FromQString(text());
}

void TEdit::SetText(const UnicodeString& text)
{
    setText(ToQString(text));
}

// ---------------------------------------------------------------------------------------------

TComboBox::TComboBox(QWidget* parent) : QComboBox(parent)
{
    // Editable so that the user can type a text that is not in the list; ItemIndex then reports
    // -1.
    setEditable(true);
    // Qt also moves to the entry whose text the field shows when the field loses the focus (as
    // it does when the list opens); the text stays, so that is no change.
    connect(this, &QComboBox::currentTextChanged, this, [this] {
        // The font is fitted before the handler runs, so it already matches the new text.
        FitEditFont();
        Fire(OnChange, static_cast<TObject*>(this));
    });
}

void TComboBox::showPopup()
{
    QAbstractItemView* list = view();
    int widest = 0;
    // Measures every entry in the model column that the box shows; for example, entries 80 and 120
    // px wide give widest 120.
    for (int i = 0; i < count(); ++i) widest = std::max(widest, list->sizeHintForIndex(model()->index(i, modelColumn())).width());
    // Room for a scroll bar is added only when there are more entries than the list shows at once.
    const int scrollBar = count() > maxVisibleItems() ? list->verticalScrollBar()->sizeHint().width() : 0;
    // For example, widest 120, a 15 px scroll bar and a 1 px frame give a minimum width of 137 px.
    list->setMinimumWidth(widest + scrollBar + 2 * list->frameWidth());
    QComboBox::showPopup();
}

void TComboBox::changeEvent(QEvent* event)
{
    QComboBox::changeEvent(event);
    // A new font changes the width the text needs.
    if (event->type() == QEvent::FontChange) FitEditFont();
}

void TComboBox::resizeEvent(QResizeEvent* event)
{
    QComboBox::resizeEvent(event);
    // A new width changes the room the text has.
    FitEditFont();
}

void TComboBox::FitEditFont()
{
    // QLineEdit keeps two pixels on either side of its text.
    constexpr int kEditMargin = 2;
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // The style's edit-field width less the line edit's margins on both sides; for example, a 100
    // px field leaves 96 px for text.
    const int room = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this).width() - 2 * kEditMargin;
    const QFont fitting = QtPlatform::FontToFit(font(), currentText(), room);
    // A default QFont makes the line edit inherit the box's font again, so text that fits carries
    // no separate font that would miss later font changes.
    lineEdit()->setFont(fitting == font() ? QFont() : fitting);
}

UnicodeString TComboBox::Text() const
{
    return FromQString(currentText());
}

int TComboBox::ItemIndex() const
{
    const int index = currentIndex();
    // Compares texts because the index can still point at the last selected entry while the field
    // shows typed text; for example, entry 2 "abc" with "abx" typed gives -1.
    return index >= 0 && itemText(index) == currentText() ? index : -1;
}

void TComboBox::AddItem(const UnicodeString& item)
{
    addItem(ToQString(item));
}

void TComboBox::InsertItem(int index, const UnicodeString& item, const UnicodeString& hint)
{
    insertItem(index, ToQString(item));
    // Stored under ToolTipRole at the same position, which the open list's view shows as the
    // entry's tool tip.
    setItemData(index, ToQString(hint), Qt::ToolTipRole);
}

void TComboBox::DeleteItem(int index)
{
    removeItem(index);
}

UnicodeString TComboBox::ItemText(int index) const
{
    return FromQString(itemText(index));
}

int TComboBox::IndexOf(const UnicodeString& item) const
{
    // Exact and case-sensitive matching: "abc" does not find "ABC", and the first of several equal
    // entries wins.
    return findText(ToQString(item), Qt::MatchExactly | Qt::MatchCaseSensitive);
}

void TComboBox::SetText(const UnicodeString& text)
{
    const int index = IndexOf(text);
    // An index of -1 clears the selection, and the text then goes into the edit field alone; any
    // change in the shown text raises OnChange through currentTextChanged.
    setCurrentIndex(index);
    if (index < 0) setEditText(ToQString(text));
}

void TComboBox::Loaded()
{
    if (const QVariant text = property("text"); text.isValid()) {
        // The blocker keeps this load-time text from raising OnChange; the index is cleared first
        // so that the text is shown with no entry selected.
        const QSignalBlocker quiet(this);
        setCurrentIndex(-1);
        setEditText(text.toString());
    }
    // Fitted here because the blocked signal did not trigger the fitting.
    FitEditFont();
}

// ---------------------------------------------------------------------------------------------

TButton::TButton(QWidget* parent) : QPushButton(parent)
{
    connect(this, &QPushButton::clicked, this, [this] { Fire(OnClick, static_cast<TObject*>(this)); });
}

UnicodeString TButton::Caption() const
{
    return FromQString(text());
}

void TButton::SetCaption(const UnicodeString& caption)
{
    setText(ToQString(caption));
}

// ---------------------------------------------------------------------------------------------

TLabel::TLabel(QWidget* parent) : QLabel(parent) {}

UnicodeString TLabel::Caption() const
{
    return FromQString(text());
}

void TLabel::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    // Fires only for a left-button release inside the label, so pressing and then dragging off it
    // cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Fire(OnClick, static_cast<TObject*>(this));
}

// ---------------------------------------------------------------------------------------------

TShape::TShape(QWidget* parent) : QWidget(parent) {}

void TShape::TBrush::SetColor(TColor color)
{
    color_ = color;
    // Repaints so that the new fill shows.
    shape_.update();
}

QColor TShape::brushColor() const
{
    const TColor c = Brush.Color();
    // Unpacks 0x00BBGGRR; for example, clRed, 0x000000FF, gives QColor(255, 0, 0).
    return QColor(c & 0xFF, c >> 8 & 0xFF, c >> 16 & 0xFF);
}

void TShape::setBrushColor(const QColor& color)
{
    // Packs the colour back into 0x00BBGGRR, the inverse of brushColor.
    Brush.SetColor(RGB(static_cast<unsigned>(color.red()), static_cast<unsigned>(color.green()), static_cast<unsigned>(color.blue())));
}

void TShape::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(brushColor());
    // One less than the shorter side keeps the one-pixel outline inside the widget; for example, a
    // 20x30 widget gives diameter 19, placed at x 0.5 and y 5.5.
    const int diameter = std::min(width(), height()) - 1;
    painter.drawEllipse(QRectF((width() - diameter) / 2.0, (height() - diameter) / 2.0, diameter, diameter));
}

// ---------------------------------------------------------------------------------------------

TTimer::TTimer(QObject* owner) : QObject(owner)
{
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { Fire(OnTimer, static_cast<TObject*>(this)); });
    // Starts the timer at once with the defaults: enabled, every 1000 ms.
    Update();
}

void TTimer::SetEnabled(bool enabled)
{
    // An unchanged value returns early, so setting the same value again does not restart the
    // countdown.
    if (enabled == enabled_) return;
    enabled_ = enabled;
    Update();
}

void TTimer::SetInterval(unsigned interval)
{
    if (interval == interval_) return;
    interval_ = interval;
    Update();
}

void TTimer::Update()
{
    // An interval of 0 stops the timer rather than firing it on every turn of the loop.
    if (enabled_ && interval_ > 0) {
        // Clamped to the int range that QTimer takes; for example, 0xFFFFFFFF becomes 0x7FFFFFFF
        // ms.
        timer_.start(static_cast<int>(std::min(interval_, 0x7FFFFFFFu)));
    } else {
        timer_.stop();
    }
}

}  // namespace Vcl
