/*
 * Implements the library's controls on Win32 as wrappers of system windows. Each TControl creates
 * its window, records itself in a window property and subclasses the window, so that ControlProc
 * routes WM_COMMAND and colour requests that a parent receives to the child's Notified and Colors,
 * and routes every other message to the virtual Message and then to the default procedure.
 * Controls form a tree: children take the parent's font when made, are deleted with the parent and
 * are moved by KeepAnchors when it resizes. TMemo batches added lines on a timer, TComboBox
 * reports changes of its shown text once each, and TTimer runs on a message-only window.
 */
#include "platform/win32ui/VclControls.h"

#include <algorithm>

#include "platform/win32ui/Fonts.h"
#include "platform/win32ui/MessageDialogs.h"
#include "platform/win32ui/VclEvents.h"
#include "platform/win32ui/Win32.h"

using Rtl::TObject;
using Rtl::UnicodeString;
using Win32Ui::Wide;
using Win32Ui::WindowText;

namespace Vcl {

namespace {

// The window property that maps a handle back to its TControl, read by ControlOf.
constexpr wchar_t kControlProperty[] = L"Vcl.TControl";
// The property of a top-level window that holds the tool-tip window shared by all of its controls.
constexpr wchar_t kToolTipsProperty[] = L"Vcl.ToolTips";
constexpr UINT_PTR kSubclassId = 1;
// The widest a tool tip grows before it wraps (hints with line breaks show them).
constexpr int kToolTipWidth = 400;

// Null for windows that no TControl made, since they lack the property.
TControl* ControlOf(HWND window)
{
    return window == nullptr ? nullptr : static_cast<TControl*>(GetPropW(window, kControlProperty));
}

// The notifications and colour requests that a parent receives for its children go to the child
// control; the rest to the control itself, then to its class's own procedure.
LRESULT CALLBACK ControlProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data)
{
    auto* control = reinterpret_cast<TControl*>(data);
    switch (msg) {
        case WM_COMMAND:
            // For control notifications lParam is the child's window and HIWORD(wParam) the code;
            // menu commands carry no window, so they fall through to Message.
            if (TControl* child = ControlOf(reinterpret_cast<HWND>(lParam))) {
                child->Notified(HIWORD(wParam));
                return 0;
            }
            break;
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
            if (TControl* child = ControlOf(reinterpret_cast<HWND>(lParam))) {
                // When the child's Colors gives no brush, the request falls through to this
                // control and then to default processing, which supplies the system's colours.
                if (HBRUSH brush = child->Colors(reinterpret_cast<HDC>(wParam))) return reinterpret_cast<LRESULT>(brush);
            }
            break;
        case WM_NCDESTROY:
            // The subclass and the property are removed at the last message before default
            // processing, so ControlOf and ControlProc no longer reach this control afterwards.
            RemoveWindowSubclass(window, ControlProc, kSubclassId);
            RemovePropW(window, kControlProperty);
            return DefSubclassProc(window, msg, wParam, lParam);
        default: break;
    }
    std::intptr_t result = 0;
    // Message returns true when it has handled the message and set result; otherwise the default
    // procedure runs.
    if (control->Message(msg, wParam, lParam, result)) return result;
    return DefSubclassProc(window, msg, wParam, lParam);
}

HCURSOR CursorOf(TCursor cursor)
{
    switch (cursor) {
        // A null instance loads the shared system cursors; Default gives null, but Message never
        // asks for it.
        case TCursor::HandPoint: return LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_HAND));
        case TCursor::Help: return LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_HELP));
        case TCursor::Default: break;
    }
    return nullptr;
}

// The tool-tip window of the control's top-level window, made at the first hint shown.
HWND ToolTipsOf(HWND control)
{
    // The root ancestor owns the tool-tip window, so the system destroys that window along with
    // the root.
    HWND root = GetAncestor(control, GA_ROOT);
    auto tips = static_cast<HWND>(GetPropW(root, kToolTipsProperty));
    if (tips != nullptr) return tips;
    tips = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                           CW_USEDEFAULT, CW_USEDEFAULT, root, nullptr, GetModuleHandleW(nullptr), nullptr);
    SendMessageW(tips, TTM_SETMAXTIPWIDTH, 0, kToolTipWidth);
    SetPropW(root, kToolTipsProperty, tips);
    return tips;
}

// Multi-line boxes keep CR LF line ends; the controls' texts have LF alone, as on Linux.
UnicodeString WithCrLf(const UnicodeString& text)
{
    UnicodeString out;
    out.reserve(text.size());
    for (char16_t c : text) {
        // Each LF gains a CR before it, so "a\nb" becomes "a\r\nb".
        if (c == u'\n') out += u'\r';
        out += c;
    }
    return out;
}

UnicodeString WithoutCr(UnicodeString text)
{
    // Removes every CR, not only those that come before an LF.
    std::erase(text, u'\r');
    return text;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

TControl::TControl(TControl* parent, const wchar_t* windowClass, unsigned long style, unsigned long exStyle) : parent_(parent)
{
    if (parent != nullptr) {
        // Child windows are shown at once; a control without a parent keeps exactly the caller's
        // style.
        style |= WS_CHILD | WS_VISIBLE;
        // The shared_ptr is shared, not copied, so the parent's font lives on while any child
        // still uses it.
        font_ = parent->font_;
        fontChoice_ = parent->fontChoice_;
    }
    // Made at zero size; SetBounds places it, and the zero size makes that first SetBounds skip
    // the anchors.
    handle_ = CreateWindowExW(exStyle, windowClass, L"", style, 0, 0, 0, 0, parent != nullptr ? parent->handle_ : nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    SetPropW(handle_, kControlProperty, this);
    // From here on, ControlProc receives the window's messages with this control as its data.
    SetWindowSubclass(handle_, ControlProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
    if (font_) SendMessageW(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
    if (parent != nullptr) parent->children_.push_back(this);
}

TControl::~TControl()
{
    while (!children_.empty()) delete children_.back();
    if (parent_ != nullptr) std::erase(parent_->children_, this);
    // The children's windows are destroyed before this one.
    DestroyWindow(handle_);
}

void TControl::SetBounds(int left, int top, int width, int height)
{
    const int oldWidth = width_, oldHeight = height_;
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    MoveWindow(handle_, left, top, width, height, TRUE);
    // A control laid out for the first time has nothing to keep.
    if (oldWidth != 0 || oldHeight != 0) KeepAnchors(width - oldWidth, height - oldHeight);
}

void TControl::KeepAnchors(int dx, int dy)
{
    if (dx == 0 && dy == 0) return;
    for (TControl* child : children_) {
        const unsigned a = child->anchors_;
        int left = child->left_, top = child->top_, width = child->width_, height = child->height_;
        // With dx = 40, a child anchored on both left and right grows from width 50 to 90, while a
        // child anchored on the right alone moves from left 10 to left 50.
        if (a & akRight) (a & akLeft) ? width += dx : left += dx;
        if (a & akBottom) (a & akTop) ? height += dy : top += dy;
        // The child's SetBounds passes its own change on to its children in turn.
        child->SetBounds(left, top, width, height);
    }
}

void TControl::SetFont(const TFontChoice& font)
{
    // The new font applies only to this window; children keep the font they took when made, and
    // the old font is freed when its last holder drops it.
    font_ = Win32Ui::MakeFont(font);
    fontChoice_ = font;
    SendMessageW(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), TRUE);
}

::HFONT__* TControl::Font() const
{
    return font_.get();
}

void TControl::SetColor(TColor color)
{
    // Colors gives this brush in answer to the parent's colour requests for this control.
    background_ = Win32Ui::SolidBrush(color);
    backgroundColor_ = color;
    InvalidateRect(handle_, nullptr, TRUE);
}

void TControl::SetFontColor(TColor color)
{
    fontColor_ = color;
    InvalidateRect(handle_, nullptr, TRUE);
}

::HBRUSH__* TControl::Background() const
{
    if (background_ != nullptr) return background_;
    // Walks up the parents to the first one that has a brush, ending at the system's button-face
    // brush.
    return parent_ != nullptr ? parent_->Background() : GetSysColorBrush(COLOR_BTNFACE);
}

bool TControl::ShowsHint() const
{
    // The nearest control with showHint_ set decides; when none has set it, hints stay off.
    for (const TControl* c = this; c != nullptr; c = c->parent_) {
        if (c->showHint_) return *c->showHint_;
    }
    return false;
}

void TControl::SetHint(const UnicodeString& hint)
{
    hint_ = hint;
    HWND tips = ToolTipsOf(handle_);
    TOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    // TTF_IDISHWND makes uId the control's window within the root's tool-tip window; TTF_SUBCLASS
    // lets the tool-tip window watch that control's mouse messages itself.
    tool.hwnd = GetAncestor(handle_, GA_ROOT);
    tool.uId = reinterpret_cast<UINT_PTR>(handle_);
    // The old tool is always removed first, so a new hint replaces it and an empty hint removes
    // it.
    SendMessageW(tips, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    if (hint.empty() || !ShowsHint()) return;
    tool.lpszText = const_cast<wchar_t*>(Wide(hint_));
    SendMessageW(tips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

// The base ignores every notification.
void TControl::Notified(unsigned) {}

::HBRUSH__* TControl::Colors(::HDC__* dc)
{
    // The text colour applies even without a brush of its own; returning null then leaves the
    // background to the system.
    if (fontColor_) SetTextColor(dc, *fontColor_);
    if (background_ == nullptr) return nullptr;
    SetBkColor(dc, backgroundColor_);
    return background_;
}

::HBRUSH__* TControl::TransparentColors(::HDC__* dc)
{
    // Text is drawn over the inherited background, in black unless a font colour was set.
    SetTextColor(dc, fontColor_.value_or(clBlack));
    SetBkMode(dc, TRANSPARENT);
    return Background();
}

bool TControl::Message(unsigned msg, std::uintptr_t wParam, std::intptr_t lParam, std::intptr_t& result)
{
    // Only controls that set paintsBackground_ fill their client area; returning 1 tells the
    // system the background is erased.
    if (msg == WM_ERASEBKGND && paintsBackground_) {
        RECT all;
        GetClientRect(handle_, &all);
        FillRect(reinterpret_cast<HDC>(wParam), &all, Background());
        result = 1;
        return true;
    }
    // Only over the client area; the frame keeps the system's cursor.
    if (msg == WM_SETCURSOR && cursor_ != TCursor::Default && LOWORD(lParam) == HTCLIENT) {
        ::SetCursor(CursorOf(cursor_));
        result = TRUE;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------

// A control parent: the focus moves by Tab into the box's controls and on out of them.
TGroupBox::TGroupBox(TControl* parent) : TControl(parent, L"BUTTON", BS_GROUPBOX | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, WS_EX_CONTROLPARENT)
{
    // The box's inside shows its parent's background.
    paintsBackground_ = true;
}

void TGroupBox::SetCaption(const UnicodeString& caption)
{
    SetWindowTextW(handle_, Wide(caption));
}

::HBRUSH__* TGroupBox::Colors(::HDC__* dc)
{
    // The caption is drawn transparently over the parent's background.
    return TransparentColors(dc);
}


// ---------------------------------------------------------------------------------------------

namespace {

constexpr UINT_PTR kShowLinesTimer = 1;
enum TMemoMenu : UINT_PTR { kMenuCopy = 1, kMenuSelectAll, kMenuSaveAs };

}  // namespace

TMemo::TMemo(TControl* parent)
    : TControl(parent, L"EDIT", ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | ES_NOHIDESEL | WS_TABSTOP, WS_EX_CLIENTEDGE)
{
    // No limit but memory's (the system's default is 30,000 characters).
    SendMessageW(handle_, EM_SETLIMITTEXT, 0, 0);
}

TMemo::~TMemo()
{
    // A batch of added lines may still have its timer running.
    KillTimer(handle_, kShowLinesTimer);
}

UnicodeString TMemo::Text() const
{
    // Queued lines are shown first, so the text includes everything added so far.
    ShowAddedLines();
    return WithoutCr(WindowText(handle_));
}

void TMemo::SetText(const UnicodeString& text)
{
    // Queued lines are dropped, so they are not appended after the new text; a timer still running
    // then finds nothing to show.
    added_.clear();
    SetWindowTextW(handle_, Wide(WithCrLf(text)));
}

void TMemo::TLines::Add(const UnicodeString& line)
{
    memo_.added_.push_back(line);
    // showPending_ keeps a single timer per batch, so lines added within kShowLinesMs are shown
    // together.
    if (!memo_.showPending_) SetTimer(memo_.handle_, kShowLinesTimer, kShowLinesMs, nullptr);
    memo_.showPending_ = true;
}

void TMemo::ShowAddedLines() const
{
    if (added_.empty()) return;
    UnicodeString text;
    // The separator goes only between lines: a memo holding "a" and given "b" and "c" receives
    // "\r\nb\r\nc".
    bool first = GetWindowTextLengthW(handle_) == 0;
    for (const UnicodeString& line : added_) {
        if (!first) text += u"\r\n";
        first = false;
        text += WithCrLf(line);
    }
    added_.clear();
    const auto end = static_cast<WPARAM>(GetWindowTextLengthW(handle_));
    // With the caret at the end, the selection replacement appends.
    SendMessageW(handle_, EM_SETSEL, end, static_cast<LPARAM>(end));
    SendMessageW(handle_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(Wide(text)));
    DropOldestLines();
    SendMessageW(handle_, EM_SCROLLCARET, 0, 0);
}

void TMemo::DropOldestLines() const
{
    if (maxLines_ <= 0) return;
    const auto lines = static_cast<int>(SendMessageW(handle_, EM_GETLINECOUNT, 0, 0));
    if (lines <= maxLines_) return;
    const LRESULT cut = SendMessageW(handle_, EM_LINEINDEX, static_cast<WPARAM>(lines - maxLines_), 0);
    SendMessageW(handle_, EM_SETSEL, 0, cut);
    SendMessageW(handle_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L""));
    const auto end = static_cast<WPARAM>(GetWindowTextLengthW(handle_));
    // The caret goes back to the end, so the following EM_SCROLLCARET scrolls to the newest line.
    SendMessageW(handle_, EM_SETSEL, end, static_cast<LPARAM>(end));
}

void TMemo::SetReadOnly(bool readOnly)
{
    SendMessageW(handle_, EM_SETREADONLY, readOnly, 0);
}

void TMemo::SetAlwaysScroll(bool always)
{
    // Only adds the scroll bar; passing false leaves the style as it is. SWP_FRAMECHANGED makes
    // the new style take effect.
    if (!always) return;
    SetWindowLongPtrW(handle_, GWL_STYLE, GetWindowLongPtrW(handle_, GWL_STYLE) | WS_VSCROLL);
    SetWindowPos(handle_, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
}

void TMemo::OfferSaveAs(const TSaveAsTexts& texts)
{
    saveAs_ = texts;
}

UnicodeString TMemo::SaveToFile(const UnicodeString& path) const
{
    // The memo's LF line ends, plus a final LF, written as UTF-8.
    const std::string text = Rtl::ToUtf8(Text() + u"\n");
    HANDLE file = CreateFileW(Wide(path), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    // A short write counts as a failure too.
    const bool ok = file != INVALID_HANDLE_VALUE && WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size();
    // Read right after the attempt, before CloseHandle can change it; it is used only when the
    // save failed.
    const DWORD error = GetLastError();
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    if (ok) return u"";
    wchar_t* reason = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                   reinterpret_cast<wchar_t*>(&reason), 0, nullptr);
    // The system's text for the error, or "?" when there is none.
    UnicodeString said = reason != nullptr ? reinterpret_cast<const char16_t*>(reason) : u"?";
    LocalFree(reason);
    while (!said.empty() && (said.back() == u'\n' || said.back() == u'\r' || said.back() == u'.')) said.pop_back();
    return said;
}

void TMemo::ShowMenu(int x, int y)
{
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, kMenuCopy, Wide(saveAs_->Copy));
    AppendMenuW(menu, MF_STRING, kMenuSelectAll, Wide(saveAs_->SelectAll));
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, kMenuSaveAs, Wide(saveAs_->SaveAs));
    // TPM_RETURNCMD returns the chosen id instead of posting WM_COMMAND; a dismissed menu gives 0.
    const auto chosen = static_cast<UINT_PTR>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, x, y, 0, handle_, nullptr));
    DestroyMenu(menu);
    if (chosen == kMenuCopy) SendMessageW(handle_, WM_COPY, 0, 0);
    // A selection from 0 to -1 selects the whole text.
    if (chosen == kMenuSelectAll) SendMessageW(handle_, EM_SETSEL, 0, -1);
    if (chosen != kMenuSaveAs) return;
    const UnicodeString path = Win32Ui::AskSaveFileName(handle_, saveAs_->Title, u"kestrion.log");
    // An empty path means the dialog was cancelled or failed: nothing is saved.
    if (path.empty()) return;
    if (const UnicodeString reason = SaveToFile(path); !reason.empty()) {
        Win32Ui::ShowMessageBox(handle_, saveAs_->CannotSave + path + u": " + reason, saveAs_->Title, MB_OK | MB_ICONERROR);
    }
}

bool TMemo::Message(unsigned msg, std::uintptr_t wParam, std::intptr_t lParam, std::intptr_t& result)
{
    switch (msg) {
        case WM_TIMER:
            // Other timers of this window go on to the base.
            if (wParam != kShowLinesTimer) break;
            KillTimer(handle_, kShowLinesTimer);
            showPending_ = false;
            ShowAddedLines();
            return true;
        case WM_KILLFOCUS: {
            // Only a move to another control of the same window is an exit.
            const auto next = reinterpret_cast<HWND>(wParam);
            // Focus that goes to another top-level window, or to none, does not fire OnExit.
            if (next != nullptr && GetAncestor(next, GA_ROOT) == GetAncestor(handle_, GA_ROOT)) Fire(OnExit, static_cast<TObject*>(this));
            break;
        }
        // The break passes the message on, so the edit's own double-click handling still runs.
        case WM_LBUTTONDBLCLK: Fire(OnDblClick, static_cast<TObject*>(this)); break;
        case WM_CONTEXTMENU:
            // Without OfferSaveAs the message passes on and the edit's own menu appears.
            if (!saveAs_) break;
            ShowMenu(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            result = 0;
            return true;
        default: break;
    }
    return TControl::Message(msg, wParam, lParam, result);
}

// ---------------------------------------------------------------------------------------------

TEdit::TEdit(TControl* parent) : TControl(parent, L"EDIT", ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE)
{
    // Narrow boxes of a few digits: the text's margins as Qt's line edit keeps them.
    constexpr int kTextMargin = 1;
    // MAKELPARAM puts the left margin in the low word and the right margin in the high word.
    SendMessageW(handle_, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(kTextMargin, kTextMargin));
}

UnicodeString TEdit::Text() const
{
    return WindowText(handle_);
}

void TEdit::SetText(const UnicodeString& text)
{
    // The change event comes from the box itself (EN_CHANGE), for a text that differs.
    if (text != Text()) SetWindowTextW(handle_, Wide(text));
}

void TEdit::Notified(unsigned code)
{
    if (code == EN_CHANGE) Fire(OnChange, static_cast<TObject*>(this));
}

// ---------------------------------------------------------------------------------------------

namespace {

// Posted to a drop-down list to itself when the user has picked an entry: by then the field
// shows the entry's text.
constexpr UINT kPicked = WM_APP + 1;
// The list's height below the closed box, in entries.
constexpr int kListEntries = 12;
// What the system's box adds to the height of its selection field (its frame).
constexpr int kComboFrame = 6;

}  // namespace

TComboBox::TComboBox(TControl* parent) : TControl(parent, L"COMBOBOX", CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP, 0) {}

void TComboBox::SetBounds(int left, int top, int width, int height)
{
    // The window's height includes the dropped-down list; the field keeps the designed height.
    SendMessageW(handle_, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), height - kComboFrame);
    const auto entry = static_cast<int>(SendMessageW(handle_, CB_GETITEMHEIGHT, 0, 0));
    TControl::SetBounds(left, top, width, height + kListEntries * entry);
}

UnicodeString TComboBox::Text() const
{
    return WindowText(handle_);
}

int TComboBox::ItemIndex() const
{
    const auto index = static_cast<int>(SendMessageW(handle_, CB_GETCURSEL, 0, 0));
    // The selection can remain after the user edits the field, so an index counts only while the
    // field's text equals its entry; otherwise -1.
    return index >= 0 && ItemText(index) == Text() ? index : -1;
}

void TComboBox::AddItem(const UnicodeString& item)
{
    InsertItem(Count(), item, u"");
}

void TComboBox::InsertItem(int index, const UnicodeString& item, const UnicodeString& hint)
{
    SendMessageW(handle_, CB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(Wide(item)));
    // hints_ runs parallel to the list's entries, index for index.
    hints_.insert(hints_.begin() + index, hint);
}

void TComboBox::DeleteItem(int index)
{
    SendMessageW(handle_, CB_DELETESTRING, static_cast<WPARAM>(index), 0);
    hints_.erase(hints_.begin() + index);
}

int TComboBox::Count() const
{
    return static_cast<int>(SendMessageW(handle_, CB_GETCOUNT, 0, 0));
}

UnicodeString TComboBox::ItemText(int index) const
{
    const LRESULT length = SendMessageW(handle_, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    // An index out of range gives the empty string.
    if (length == CB_ERR) return u"";
    // One more unit for the NUL that the system writes, trimmed after the copy.
    UnicodeString text(static_cast<std::size_t>(length) + 1, u'\0');
    SendMessageW(handle_, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

int TComboBox::IndexOf(const UnicodeString& item) const
{
    // The system's exact search ignores case; ours does not.
    for (int i = 0; i < Count(); ++i) {
        if (ItemText(i) == item) return i;
    }
    return -1;
}

void TComboBox::SetText(const UnicodeString& text)
{
    const int index = IndexOf(text);
    // A text that is not an entry clears the selection with -1 and then goes into the field
    // directly.
    SendMessageW(handle_, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    if (index < 0) SetWindowTextW(handle_, Wide(text));
    Shown(Text());
}

void TComboBox::SetItemIndex(int index)
{
    SendMessageW(handle_, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    Shown(Text());
}

void TComboBox::SetFieldText(const UnicodeString& text)
{
    SendMessageW(handle_, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    SetWindowTextW(handle_, Wide(text));
    Shown(Text());
}

void TComboBox::Notified(unsigned code)
{
    if (code == CBN_EDITCHANGE) Shown(Text());
    // Edits report through CBN_EDITCHANGE at once; a pick is handled when kPicked arrives.
    if (code == CBN_SELCHANGE) PostMessageW(handle_, kPicked, 0, 0);
}

bool TComboBox::Message(unsigned msg, std::uintptr_t wParam, std::intptr_t lParam, std::intptr_t& result)
{
    if (msg == kPicked) {
        Shown(Text());
        return true;
    }
    return TControl::Message(msg, wParam, lParam, result);
}

void TComboBox::FitFieldFont()
{
    COMBOBOXINFO parts{};
    parts.cbSize = sizeof parts;
    // Nothing to fit without an edit field or without a chosen pixel size.
    if (!GetComboBoxInfo(handle_, &parts) || parts.hwndItem == nullptr || FontChoice().PixelSize == 0) return;
    fieldFont_ = Win32Ui::FontToFit(FontChoice(), Text(), parts.rcItem.right - parts.rcItem.left);
    // Null from FontToFit puts the control's own font back on the field.
    SendMessageW(parts.hwndItem, WM_SETFONT, reinterpret_cast<WPARAM>(fieldFont_ ? fieldFont_.get() : Font()), TRUE);
}

void TComboBox::Shown(const UnicodeString& text)
{
    // Several paths report the same text (SetText and the notification it causes), so it is
    // handled once.
    if (text == shown_) return;
    shown_ = text;
    FitFieldFont();
    const int index = ItemIndex();
    // Only an entry's text changes the hint; free text keeps the hint the field last had.
    if (index >= 0 && index < static_cast<int>(hints_.size())) SetHint(hints_[static_cast<std::size_t>(index)]);
    // While quiet_ is non-zero, OnChange stays silent, though shown_ and the field's font still
    // follow the text.
    if (quiet_ == 0) Fire(OnChange, static_cast<TObject*>(this));
}

// ---------------------------------------------------------------------------------------------

TButton::TButton(TControl* parent) : TControl(parent, L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 0) {}

UnicodeString TButton::Caption() const
{
    return WindowText(handle_);
}

void TButton::SetCaption(const UnicodeString& caption)
{
    SetWindowTextW(handle_, Wide(caption));
}

void TButton::Notified(unsigned code)
{
    if (code == BN_CLICKED) Fire(OnClick, static_cast<TObject*>(this));
}

// ---------------------------------------------------------------------------------------------

TLabel::TLabel(TControl* parent) : TControl(parent, L"STATIC", SS_LEFT | SS_NOTIFY | SS_NOPREFIX, 0) {}

UnicodeString TLabel::Caption() const
{
    return WindowText(handle_);
}

void TLabel::SetCaption(const UnicodeString& caption)
{
    SetWindowTextW(handle_, Wide(caption));
}

void TLabel::Loaded()
{
    if (!autoSize_) return;
    HDC dc = GetDC(handle_);
    HGDIOBJ old = SelectObject(dc, Font());
    const UnicodeString caption = Caption();
    SIZE size{};
    GetTextExtentPoint32W(dc, Wide(caption), static_cast<int>(caption.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(handle_, dc);
    // The size is the caption's extent on one line in the control's font; without autoSize_ the
    // bounds stay as designed.
    SetBounds(Left(), Top(), size.cx, size.cy);
}

void TLabel::Notified(unsigned code)
{
    if (code == STN_CLICKED) Fire(OnClick, static_cast<TObject*>(this));
}

::HBRUSH__* TLabel::Colors(::HDC__* dc)
{
    return TransparentColors(dc);
}

// ---------------------------------------------------------------------------------------------

namespace {

constexpr wchar_t kShapeClass[] = L"VclShape";

const wchar_t* ShapeClass()
{
    // The class is registered with the arrow cursor.
    Win32Ui::RegisterClassOnce(kShapeClass, LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW)));
    return kShapeClass;
}

}  // namespace

TShape::TShape(TControl* parent) : TControl(parent, ShapeClass(), 0, 0)
{
    paintsBackground_ = true;
}

void TShape::TBrush::SetColor(TColor color)
{
    color_ = color;
    InvalidateRect(shape_.Handle(), nullptr, TRUE);
}

bool TShape::Message(unsigned msg, std::uintptr_t wParam, std::intptr_t lParam, std::intptr_t& result)
{
    if (msg != WM_PAINT) return TControl::Message(msg, wParam, lParam, result);
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(handle_, &paint);
    // The circle fits the smaller side and is centred in the other: 30 by 20 gives diameter 19,
    // left 5 and top 0.
    const int diameter = std::min(Width(), Height()) - 1;
    const int left = (Width() - diameter) / 2, top = (Height() - diameter) / 2;
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    HGDIOBJ oldBrush = SelectObject(dc, Win32Ui::SolidBrush(Brush.Color()));
    // Ellipse excludes its right and bottom edges, hence the + 1.
    Ellipse(dc, left, top, left + diameter + 1, top + diameter + 1);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    EndPaint(handle_, &paint);
    result = 0;
    return true;
}

// ---------------------------------------------------------------------------------------------

namespace {

constexpr wchar_t kTimerClass[] = L"VclTimer";
constexpr UINT_PTR kTimerId = 1;

LRESULT CALLBACK TimerProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_TIMER) {
        // The pointer is set by TTimer's constructor after the window exists; a null pointer finds
        // no timer.
        auto* timer = reinterpret_cast<TTimer*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (timer != nullptr) Fire(timer->OnTimer, static_cast<TObject*>(timer));
        return 0;
    }
    return DefWindowProcW(window, msg, wParam, lParam);
}

HWND MakeTimerWindow()
{
    WNDCLASSEXW known{};
    known.cbSize = sizeof known;
    // The class is registered for the module at the first timer and found by later ones.
    if (!GetClassInfoExW(GetModuleHandleW(nullptr), kTimerClass, &known)) {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = TimerProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = kTimerClass;
        RegisterClassExW(&wc);
    }
    return CreateWindowExW(0, kTimerClass, nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr);
}

}  // namespace

TTimer::TTimer(TComponent* owner) : TComponent(owner), window_(MakeTimerWindow())
{
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    Update();
}

TTimer::~TTimer()
{
    // Destroying the window also ends the timer set on it.
    DestroyWindow(window_);
}

void TTimer::SetEnabled(bool enabled)
{
    enabled_ = enabled;
    Update();
}

void TTimer::SetInterval(unsigned interval)
{
    interval_ = interval;
    Update();
}

void TTimer::Update()
{
    // Killing first restarts the countdown at each change; when disabled or at an interval of 0,
    // the timer stays off.
    KillTimer(window_, kTimerId);
    if (enabled_ && interval_ > 0) SetTimer(window_, kTimerId, interval_, nullptr);
}

}  // namespace Vcl
