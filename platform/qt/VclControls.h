#pragma once
// The class library's controls as the tool's logic uses them, on Qt widgets. Each control is the
// Qt widget itself (the form resource creates them by these class names) with the operations
// and events of its class-library counterpart. Writing a text that differs from the current one
// raises the control's change event before the write returns; handlers run through Vcl::Fire.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <optional>

#include "platform/rtl/Closure.h"
#include "platform/rtl/Export.h"
#include "platform/rtl/TObject.h"
#include "platform/rtl/UnicodeString.h"

namespace Vcl {

using Rtl::TNotifyEvent;
using Rtl::TObject;
using Rtl::UnicodeString;

// Colours as the class library keeps them: 0x00BBGGRR.
using TColor = std::uint32_t;
constexpr TColor RGB(unsigned r, unsigned g, unsigned b)
{
    return r | g << 8 | b << 16;
}
constexpr TColor clRed = RGB(255, 0, 0);
constexpr TColor clLime = RGB(0, 255, 0);  // pure green

// A control's hint is its "hint" property. It shows as the tool tip when the control, or else
// its closest ancestor that has the "showHint" property, says so (the class library's ShowHint
// and ParentShowHint); by default hints are not shown.
ORVANE_EXPORT UnicodeString HintOf(const QWidget* control);
ORVANE_EXPORT void SetHint(QWidget* control, const UnicodeString& hint);

// A multi-line text box. Lines added with Lines.Add are kept at once and shown together with
// those that follow within kShowLinesMs (a log that grows by a line a millisecond is laid out
// and painted some twenty times a second, not a thousand); Text() includes them all. The box
// keeps at most maximumBlockCount() lines (Qt's property, set by the form resource): the oldest
// leave from the top.
class ORVANE_EXPORT TMemo : public QPlainTextEdit, public TObject {
public:
    explicit TMemo(QWidget* parent = nullptr);

    UnicodeString Text() const;
    void SetText(const UnicodeString& text);

    class TLines {
    public:
        explicit TLines(TMemo& memo) : memo_(memo) {}
        // Adds one line at the end.
        void Add(const UnicodeString& line);

    private:
        TMemo& memo_;
    };
    TLines Lines{*this};

    static constexpr int kShowLinesMs = 50;

    // The texts of the context menu that OfferSaveAs gives the box, in its window's language.
    struct TSaveAsTexts {
        UnicodeString Copy, SelectAll;  // the entries before Save as
        UnicodeString SaveAs;           // the entry
        UnicodeString Title;            // the file dialog's and the error box's title
        UnicodeString CannotSave;       // the error box's text: then the path, ": " and the reason
    };
    // Gives the box a context menu of Copy, Select All and Save as: the lines as shown, as UTF-8
    // text, into a file that the user picks (QtPlatform::AskSaveFileName); a file that cannot be
    // written is said in a box with the system's reason.
    void OfferSaveAs(const TSaveAsTexts& texts);
    // Writes the lines as shown to the file, as UTF-8 text, one line per text line; empty when
    // written, else the system's reason.
    UnicodeString SaveToFile(const UnicodeString& path) const;

    // Raised when the focus moves to another control of the window (not when the window itself
    // loses the focus).
    TNotifyEvent OnExit;
    TNotifyEvent OnDblClick;

protected:
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // Shows the lines added since the last time.
    void ShowAddedLines() const;

    // Added, not yet shown; mutable so that reading the text can show them first.
    mutable QStringList added_;
    QTimer showAdded_;
    std::optional<TSaveAsTexts> saveAs_;
};

class ORVANE_EXPORT TEdit : public QLineEdit, public TObject {
public:
    explicit TEdit(QWidget* parent = nullptr);

    UnicodeString Text() const;
    void SetText(const UnicodeString& text);

    TNotifyEvent OnChange;
};

// An editable drop-down list. The form resource may give a "text" property: the edit field's
// text with no entry selected. The dropped-down list is at least as wide as its widest entry; a
// text too wide for the closed box is shown in a font that fits (QtPlatform::FontToFit).
class ORVANE_EXPORT TComboBox : public QComboBox, public TObject {
public:
    explicit TComboBox(QWidget* parent = nullptr);

    UnicodeString Text() const;
    // The position of the selected entry, -1 when none is selected or the edit field no longer
    // shows the selected entry's text (the user typed something else).
    int ItemIndex() const;
    void AddItem(const UnicodeString& item);
    // Puts an entry at position index (0 to Count()), with the hint that the open list shows
    // as the entry's tool tip.
    void InsertItem(int index, const UnicodeString& item, const UnicodeString& hint);
    // Takes the entry at position index out of the list.
    void DeleteItem(int index);
    int Count() const { return count(); }
    UnicodeString ItemText(int index) const;
    // The position of the first entry with exactly this text, -1 when there is none.
    int IndexOf(const UnicodeString& item) const;
    // Shows the text: selects the first entry with exactly this text, else no entry with the
    // text in the edit field. Raises OnChange when the text shown changes.
    void SetText(const UnicodeString& text);

    // Raised when the text shown changes: the user picks another entry or types in the edit
    // field. Opening the list and leaving it, or leaving the box, changes nothing.
    TNotifyEvent OnChange;

    // While one lives, the box raises no OnChange: for changes that the program makes to the
    // list itself and that the user did not ask for.
    class TQuietChanges {
    public:
        explicit TQuietChanges(TComboBox& box) : blocker_(&box) {}

    private:
        QSignalBlocker blocker_;
    };

    // Applies the form resource's properties that Qt has no place for.
    void Loaded();

    void showPopup() override;

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The edit field's font: the box's own when the text fits, else one that fits.
    void FitEditFont();
};

class ORVANE_EXPORT TButton : public QPushButton, public TObject {
public:
    explicit TButton(QWidget* parent = nullptr);

    UnicodeString Caption() const;
    void SetCaption(const UnicodeString& caption);
    int Tag() const { return tag_; }
    void SetTag(int tag) { tag_ = tag; }
    UnicodeString Hint() const { return HintOf(this); }
    void SetHint(const UnicodeString& hint) { Vcl::SetHint(this, hint); }

    TNotifyEvent OnClick;

private:
    int tag_ = 0;
};

class ORVANE_EXPORT TLabel : public QLabel, public TObject {
public:
    explicit TLabel(QWidget* parent = nullptr);

    UnicodeString Caption() const;

    TNotifyEvent OnClick;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// A filled circle (the class library's shape stCircle) with a one-pixel black outline.
class ORVANE_EXPORT TShape : public QWidget, public TObject {
    Q_OBJECT
    // The fill colour as the form resource gives it.
    Q_PROPERTY(QColor brushColor READ brushColor WRITE setBrushColor)

public:
    explicit TShape(QWidget* parent = nullptr);

    class TBrush {
    public:
        explicit TBrush(TShape& shape) : shape_(shape) {}
        TColor Color() const { return color_; }
        void SetColor(TColor color);

    private:
        TShape& shape_;
        TColor color_ = RGB(255, 255, 255);
    };
    TBrush Brush{*this};

    QColor brushColor() const;
    void setBrushColor(const QColor& color);

    UnicodeString Hint() const { return HintOf(this); }
    void SetHint(const UnicodeString& hint) { Vcl::SetHint(this, hint); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Raises OnTimer on the thread that owns it, every Interval milliseconds while Enabled. A new
// Interval takes effect at once, also while the timer runs.
class ORVANE_EXPORT TTimer : public QObject, public TObject {
public:
    // The owner frees the timer with itself.
    explicit TTimer(QObject* owner);

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    unsigned Interval() const { return interval_; }
    void SetInterval(unsigned interval);

    TNotifyEvent OnTimer;

private:
    void Update();

    QTimer timer_;
    bool enabled_ = true;
    unsigned interval_ = 1000;
};

}  // namespace Vcl
