#pragma once
// The class library's controls on the system's own controls (Win32), with the public operations
// and the behaviour of platform/qt/VclControls.h, whose contracts hold here too: a TMemo is a
// multi-line EDIT, a TEdit an EDIT, a TComboBox a drop-down COMBOBOX, a TButton and a
// TGroupBox a BUTTON, a TLabel a STATIC, a TShape a window of its own that paints the circle, a
// TTimer the system's timer. Each control owns its window, made at construction inside its
// parent control's window; the parent deletes its child controls with itself. The form
// description (generated at build time from the .ui file) sets geometry, texts, colours and
// fonts through the setters of TControl. Everything here runs on the thread that made the form.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/rtl/Closure.h"
#include "platform/rtl/TObject.h"
#include "platform/rtl/UnicodeString.h"
#include "platform/vcl/TComponent.h"

struct HWND__;
struct HDC__;
struct HBRUSH__;
struct HFONT__;

namespace Vcl {

using Rtl::TNotifyEvent;
using Rtl::TObject;
using Rtl::UnicodeString;
using TWindowHandle = ::HWND__*;

// Colours as the class library keeps them: 0x00BBGGRR.
using TColor = std::uint32_t;
constexpr TColor ColorOf(unsigned r, unsigned g, unsigned b)
{
    return r | g << 8 | b << 16;
}
constexpr TColor clRed = ColorOf(255, 0, 0);
constexpr TColor clLime = ColorOf(0, 255, 0);  // pure green
constexpr TColor clBlack = ColorOf(0, 0, 0);
constexpr TColor clWhite = ColorOf(255, 255, 255);

// A font as a form names it: the family, the height in pixels, bold or not.
struct TFontChoice {
    UnicodeString Family;
    int PixelSize = 0;
    bool Bold = false;
};

// The class library's anchors: the parent's edges whose distance a control keeps when the parent
// is resized (see platform/qt/Anchors.h).
enum TAnchor : unsigned { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };

enum class TCursor { Default, HandPoint, Help };

// A control with its window (the controls that raise events are also TObjects, their sender). Geometry is in the parent's client area; a control without a font
// of its own takes its parent's as it is when the control is made.
class TControl {
public:
    virtual ~TControl();
    TControl(const TControl&) = delete;
    TControl& operator=(const TControl&) = delete;

    TWindowHandle Handle() const { return handle_; }
    TControl* Parent() const { return parent_; }

    // Moves the control; one whose size changes keeps its anchored children (KeepAnchors).
    virtual void SetBounds(int left, int top, int width, int height);
    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetFont(const TFontChoice& font);
    // The background behind the control's text (a box's field, a form's client area).
    void SetColor(TColor color);
    void SetFontColor(TColor color);
    void SetCursor(TCursor cursor) { cursor_ = cursor; }
    void SetAnchors(unsigned anchors) { anchors_ = anchors; }
    // The hint and where it shows, as Vcl::SetHint in platform/qt/VclControls.h: as the tool tip
    // when the control, or else its closest ancestor that says, has ShowHint.
    UnicodeString Hint() const { return hint_; }
    void SetHint(const UnicodeString& hint);
    void SetShowHint(bool show) { showHint_ = show; }

    // The system's messages for this control, after its own class's procedure would have
    // handled them: the notifications its parent receives for it (WM_COMMAND codes) and the
    // colours it is drawn in. For the binding's own use.
    virtual void Notified(unsigned code);
    virtual ::HBRUSH__* Colors(::HDC__* dc);
    // A message to the control's window; true when handled, with the result in result.
    virtual bool Message(unsigned msg, std::uintptr_t wParam, std::intptr_t lParam, std::intptr_t& result);
    // Moves the children anchored to this control's right or bottom edge after it has grown by
    // (dx, dy).
    void KeepAnchors(int dx, int dy);
    // The brush of the background behind the control: its own colour, else its parent's.
    ::HBRUSH__* Background() const;
    ::HFONT__* Font() const;
    const TFontChoice& FontChoice() const { return fontChoice_; }
    const std::vector<TControl*>& Children() const { return children_; }

protected:
    // Makes the window of the system's class inside the parent's (or a top-level one without a
    // parent) and takes its messages.
    TControl(TControl* parent, const wchar_t* windowClass, unsigned long style, unsigned long exStyle);
    bool ShowsHint() const;
    // The colours of a control drawn on its parent's background: the font colour (black by
    // default) on nothing.
    ::HBRUSH__* TransparentColors(::HDC__* dc);

    TWindowHandle handle_ = nullptr;
    // The control fills its window with its background (its own colour, else its parent's)
    // before it paints.
    bool paintsBackground_ = false;

private:
    TControl* parent_;
    std::vector<TControl*> children_;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    std::shared_ptr<::HFONT__> font_;
    TFontChoice fontChoice_;
    ::HBRUSH__* background_ = nullptr;  // none: the parent's
    TColor backgroundColor_ = clWhite;
    std::optional<TColor> fontColor_;
    TCursor cursor_ = TCursor::Default;
    unsigned anchors_ = akLeft | akTop;
    UnicodeString hint_;
    std::optional<bool> showHint_;
};

// A group of controls with a caption in its frame.
class TGroupBox : public TControl {
public:
    explicit TGroupBox(TControl* parent);
    void SetCaption(const UnicodeString& caption);
    ::HBRUSH__* Colors(::HDC__* dc) override;
};

// As platform/qt/VclControls.h's TMemo; SetMaxLines stands for Qt's maximumBlockCount.
class TMemo : public TControl, public TObject {
public:
    explicit TMemo(TControl* parent);
    ~TMemo() override;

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

    // The form description's settings: read-only, the vertical scroll bar always shown, the
    // most lines kept.
    void SetReadOnly(bool readOnly);
    void SetAlwaysScroll(bool always);
    void SetMaxLines(int lines) { maxLines_ = lines; }

    struct TSaveAsTexts {
        UnicodeString Copy, SelectAll;
        UnicodeString SaveAs;
        UnicodeString Title;
        UnicodeString CannotSave;
    };
    void OfferSaveAs(const TSaveAsTexts& texts);
    UnicodeString SaveToFile(const UnicodeString& path) const;

    TNotifyEvent OnExit;
    TNotifyEvent OnDblClick;

    bool Message(unsigned msg, std::uintptr_t wParam, std::intptr_t lParam, std::intptr_t& result) override;

private:
    void ShowAddedLines() const;
    void DropOldestLines() const;
    void ShowMenu(int x, int y);

    mutable std::vector<UnicodeString> added_;
    mutable bool showPending_ = false;
    int maxLines_ = 0;  // no limit
    std::optional<TSaveAsTexts> saveAs_;
};

class TEdit : public TControl, public TObject {
public:
    explicit TEdit(TControl* parent);

    UnicodeString Text() const;
    void SetText(const UnicodeString& text);

    TNotifyEvent OnChange;

    void Notified(unsigned code) override;
};

// As platform/qt/VclControls.h's TComboBox. An entry's hint shows as the box's tool tip while
// that entry is chosen.
class TComboBox : public TControl, public TObject {
public:
    explicit TComboBox(TControl* parent);

    UnicodeString Text() const;
    int ItemIndex() const;
    void AddItem(const UnicodeString& item);
    void InsertItem(int index, const UnicodeString& item, const UnicodeString& hint);
    void DeleteItem(int index);
    int Count() const;
    UnicodeString ItemText(int index) const;
    int IndexOf(const UnicodeString& item) const;
    void SetText(const UnicodeString& text);
    // The form description's choice: the entry at index, or with -1 none, the field empty.
    void SetItemIndex(int index);
    // The form description's "text": the field's text with no entry chosen.
    void SetFieldText(const UnicodeString& text);
    // The height is the closed box's; the list drops below it.
    void SetBounds(int left, int top, int width, int height) override;

    TNotifyEvent OnChange;

    class TQuietChanges {
    public:
        explicit TQuietChanges(TComboBox& box) : box_(box) { ++box_.quiet_; }
        ~TQuietChanges() { --box_.quiet_; }
        TQuietChanges(const TQuietChanges&) = delete;
        TQuietChanges& operator=(const TQuietChanges&) = delete;

    private:
        TComboBox& box_;
    };

    void Notified(unsigned code) override;
    bool Message(unsigned msg, std::uintptr_t wParam, std::intptr_t lParam, std::intptr_t& result) override;

private:
    // The text now shown: raises OnChange when it differs from the one shown before.
    void Shown(const UnicodeString& text);
    // The edit field's font: the box's own when the text fits, else one that fits.
    void FitFieldFont();

    UnicodeString shown_;
    std::shared_ptr<::HFONT__> fieldFont_;
    std::vector<UnicodeString> hints_;
    int quiet_ = 0;
};

class TButton : public TControl, public TObject {
public:
    explicit TButton(TControl* parent);

    UnicodeString Caption() const;
    void SetCaption(const UnicodeString& caption);
    int Tag() const { return tag_; }
    void SetTag(int tag) { tag_ = tag; }

    TNotifyEvent OnClick;

    void Notified(unsigned code) override;

private:
    int tag_ = 0;
};

// A label; with AutoSize (the form description's "autoSize") sized to its caption.
class TLabel : public TControl, public TObject {
public:
    explicit TLabel(TControl* parent);

    UnicodeString Caption() const;
    void SetCaption(const UnicodeString& caption);
    void SetAutoSize(bool autoSize) { autoSize_ = autoSize; }
    // Sizes the label to its caption when it has AutoSize.
    void Loaded();

    TNotifyEvent OnClick;

    void Notified(unsigned code) override;
    ::HBRUSH__* Colors(::HDC__* dc) override;

private:
    bool autoSize_ = false;
};

// A filled circle (the class library's shape stCircle) with a one-pixel black outline.
class TShape : public TControl {
public:
    explicit TShape(TControl* parent);

    class TBrush {
    public:
        explicit TBrush(TShape& shape) : shape_(shape) {}
        TColor Color() const { return color_; }
        void SetColor(TColor color);

    private:
        TShape& shape_;
        TColor color_ = clWhite;
    };
    TBrush Brush{*this};

    bool Message(unsigned msg, std::uintptr_t wParam, std::intptr_t lParam, std::intptr_t& result) override;
};

// As platform/qt/VclControls.h's TTimer, on the system's timer of a hidden window; the owner
// frees it with itself.
class TTimer : public TComponent {
public:
    explicit TTimer(TComponent* owner);
    ~TTimer() override;

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    unsigned Interval() const { return interval_; }
    void SetInterval(unsigned interval);

    TNotifyEvent OnTimer;

private:
    void Update();

    TWindowHandle window_;
    bool enabled_ = true;
    unsigned interval_ = 1000;
};

}  // namespace Vcl
