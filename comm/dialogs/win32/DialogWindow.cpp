/*
 * Builds and runs a modal Win32 dialog from a TFormLayout. An empty in-memory template starts the
 * system dialog; on WM_INITDIALOG the controls are created in pixels, the subclass's Initialise
 * adjusts them, and the window is sized and centred. Procedure stores the object pointer in the
 * dialog's user slot, so each later message reaches Respond, which maps command ids back to form
 * indices and calls the virtual Pressed or Cancelled. Controls, TextColours and the form's
 * controls all share one index. Fonts and bitmaps made along the way collect in Owned and are
 * deleted in the destructor, after the window is gone.
 */
#include "comm/dialogs/win32/DialogWindow.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>

namespace OrvaneComm32::Win32Forms {

namespace {

// How far a drop-down list opens below its field.
constexpr int kDropDownHeight = 200;
// A drop-down field's frame around its item: the item height that gives the form's field height.
constexpr int kComboFieldFrame = 6;

const wchar_t* Wide(const UnicodeString& text)
{
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

// The cast relies on wchar_t being 16 bits on Windows, the same size as char16_t.
const wchar_t* Wide(const char16_t* text)
{
    return reinterpret_cast<const wchar_t*>(text);
}

struct TWindowKind {
    const wchar_t* ClassName;
    DWORD Style;
    DWORD ExStyle;
};

// Labels get SS_NOTIFY only when they show a hand cursor, so only those labels report clicks; an
// unlisted kind falls back to a plain STATIC.
TWindowKind KindOf(const TControlLayout& layout)
{
    switch (layout.Kind) {
        case TControlKind::GroupBox: return {L"BUTTON", BS_GROUPBOX, 0};
        case TControlKind::Label: return {L"STATIC", SS_LEFTNOWORDWRAP | SS_NOPREFIX | (layout.HandCursor ? SS_NOTIFY : 0u), 0};
        case TControlKind::List: return {L"COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 0};
        case TControlKind::EditList: return {L"COMBOBOX", CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP, 0};
        case TControlKind::Edit: return {L"EDIT", ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE};
        case TControlKind::Button: return {L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 0};
        case TControlKind::DefaultButton: return {L"BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP, 0};
        case TControlKind::Image: return {L"STATIC", SS_BITMAP, 0};
        case TControlKind::Separator: return {L"STATIC", SS_ETCHEDHORZ, 0};
    }
    return {L"STATIC", 0, 0};
}

bool IsList(TControlKind kind)
{
    return kind == TControlKind::List || kind == TControlKind::EditList;
}

// The dialog's template: no controls (they are made in pixels when it starts), the size set then.
struct TEmptyTemplate {
    // Twelve words hold DLGTEMPLATE's style, extended style, item count, x, y, cx and cy, followed
    // by one zero word each for menu, class and title; the template must be DWORD-aligned.
    alignas(DWORD) WORD Words[12] = {};
    TEmptyTemplate()
    {
        const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
        std::memcpy(Words, &style, sizeof style);
        // The rest (extended style, no controls, place and size, no menu, the standard class,
        // no title) stays zero.
    }
};

}  // namespace

// Form is held by reference, so the layout must outlive the dialog; Controls starts with one null
// handle per layout control, and every colour starts as CLR_INVALID.
TDialogWindow::TDialogWindow(const TFormLayout& form) : Form(form), Width(form.ClientWidth), Controls(form.ControlCount), TextColours(form.ControlCount, CLR_INVALID) {}

TDialogWindow::~TDialogWindow()
{
    // Runs only after ShowModal has returned and the window and its controls are destroyed, so no
    // control still uses these fonts and bitmaps.
    for (HGDIOBJ object : Owned) DeleteObject(object);
}

bool TDialogWindow::ShowModal()
{
    const TEmptyTemplate dialogTemplate;
    // Blocks in the system's modal loop until EndDialog; this object travels as the init parameter
    // to Procedure. A failure result of -1 or IDCANCEL both give false.
    const INT_PTR result = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<const DLGTEMPLATE*>(dialogTemplate.Words),
                                                   GetActiveWindow(), Procedure, reinterpret_cast<LPARAM>(this));
    // The window is destroyed by now; clearing the handles lets a later ShowModal start afresh,
    // with SetHint making a new tool tip window.
    Window = nullptr;
    Hints = nullptr;
    return result == IDOK;
}

INT_PTR CALLBACK TDialogWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        // Messages that arrive before WM_INITDIALOG find a zero user slot and get FALSE, the
        // default handling.
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        reinterpret_cast<TDialogWindow*>(lParam)->Window = window;
    }
    auto* self = reinterpret_cast<TDialogWindow*>(GetWindowLongPtrW(window, DWLP_USER));
    return self != nullptr ? self->Respond(message, wParam, lParam) : FALSE;
}

INT_PTR TDialogWindow::Respond(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
        case WM_INITDIALOG: {
            // The order matters: Initialise works on the made controls and may change Width, which
            // PlaceWindow then reads.
            MakeControls();
            Initialise();
            PlaceWindow();
            // Picks the first visible tab-stop control in form order, so controls that Initialise
            // hid are skipped.
            const auto first = std::find_if(Controls.begin(), Controls.end(),
                                            [](HWND c) { return (GetWindowLongW(c, GWL_STYLE) & (WS_TABSTOP | WS_VISIBLE)) == (WS_TABSTOP | WS_VISIBLE); });
            if (first != Controls.end()) SetFocus(*first);
            // Returning TRUE would make the dialog manager move the focus itself.
            return FALSE;  // the focus is set
        }
        case WM_COMMAND: {
            const WORD id = LOWORD(wParam);
            // Esc and the close box both arrive as IDCANCEL.
            if (id == IDCANCEL) {
                Cancelled();
                return TRUE;
            }
            const int index = CommandIndex(id);
            // Other notifications, such as a combo box's selection change, carry nonzero codes and
            // are ignored.
            if (index >= 0 && HIWORD(wParam) == BN_CLICKED) Pressed(index);  // STN_CLICKED is the same code
            return TRUE;
        }
        case WM_CTLCOLORSTATIC: {
            const int index = IndexOf(reinterpret_cast<HWND>(lParam));
            // Returning FALSE leaves controls without a colour to the default drawing.
            if (index < 0 || TextColours[static_cast<std::size_t>(index)] == CLR_INVALID) return FALSE;
            HDC dc = reinterpret_cast<HDC>(wParam);
            SetTextColor(dc, TextColours[static_cast<std::size_t>(index)]);
            // The text is drawn directly over the face brush returned below, e.g. RGB(255,0,0)
            // gives red text on the usual background.
            SetBkMode(dc, TRANSPARENT);
            return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
        }
        case WM_SETCURSOR: {
            const int index = IndexOf(reinterpret_cast<HWND>(wParam));
            if (index < 0 || !Form.Controls[index].HandCursor) return FALSE;
            SetCursor(LoadCursorW(nullptr, IDC_HAND));
            // A dialog procedure answers WM_SETCURSOR through DWLP_MSGRESULT; TRUE stops the
            // system from restoring the arrow.
            SetWindowLongPtrW(Window, DWLP_MSGRESULT, TRUE);
            return TRUE;
        }
        default: return FALSE;
    }
}

void TDialogWindow::MakeControls()
{
    FormFont = MakeFont(FormFontRequest());
    Owned.push_back(FormFont);
    for (std::size_t i = 0; i < Form.ControlCount; ++i) {
        const TControlLayout& layout = Form.Controls[i];
        const TWindowKind kind = KindOf(layout);
        // A combo box's window height includes its opened list, e.g. a field 22 high becomes a
        // window 222 high.
        const int height = IsList(layout.Kind) ? layout.Height + kDropDownHeight : layout.Height;
        // The id is kFirstControlId plus the index, e.g. control 3 gets 1003, which CommandIndex
        // maps back.
        HWND control = CreateWindowExW(kind.ExStyle, kind.ClassName, Wide(layout.Text), WS_CHILD | WS_VISIBLE | kind.Style, layout.Left, layout.Top,
                                       layout.Width, height, Window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstControlId + static_cast<int>(i))),
                                       GetModuleHandleW(nullptr), nullptr);
        Controls[i] = control;
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(FormFont), FALSE);
        // DM_SETDEFID makes Enter press this button.
        if (layout.Kind == TControlKind::DefaultButton) SendMessageW(Window, DM_SETDEFID, kFirstControlId + static_cast<int>(i), 0);
        if (IsList(layout.Kind)) {
            // A wParam of -1 sets the closed field's item height: a layout height of 22 gives 16,
            // so the field draws 22 high.
            SendMessageW(control, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), layout.Height - kComboFieldFrame);
            for (std::size_t item = 0; item < layout.ItemCount; ++item)
                SendMessageW(control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(layout.Items[item])));
        }
        if (layout.Image != nullptr) {
            HBITMAP picture = MakeBitmap(*layout.Image);
            Owned.push_back(picture);
            SendMessageW(control, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(picture));
        }
    }
}

HBITMAP TDialogWindow::MakeBitmap(const TFormImage& image) const
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = image.Width;
    info.bmiHeader.biHeight = -image.Height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    // 32-bit BI_RGB pixels lie in memory as blue, green, red, unused, so each one read as a uint32
    // is 0x00RRGGBB, the image's format without alpha.
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap == nullptr) return nullptr;
    // What is not drawn shows the dialog's face.
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    // COLORREF keeps red in the lowest byte (0x00BBGGRR); this rearranges it to 0x00RRGGBB, e.g.
    // RGB(240,240,240) becomes 0xF0F0F0.
    const std::uint32_t background = (GetRValue(face) << 16) | (GetGValue(face) << 8) | GetBValue(face);
    auto* pixels = static_cast<std::uint32_t*>(bits);
    for (int i = 0; i < image.Width * image.Height; ++i) {
        const std::uint32_t argb = image.Pixels[i];
        // Any nonzero alpha draws the pixel at full colour; partial alpha is not blended.
        pixels[i] = (argb >> 24) != 0 ? (argb & 0xFFFFFFu) : background;
    }
    return bitmap;
}

void TDialogWindow::PlaceWindow() const
{
    RECT frame{0, 0, Width, Form.ClientHeight};
    // AdjustWindowRectEx grows the client size to the outer window size that includes the caption
    // and frame.
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongW(Window, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongW(Window, GWL_EXSTYLE)));
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    // Over the middle of the owner, or of the screen's work area when there is none.
    RECT around{};
    HWND owner = GetWindow(Window, GW_OWNER);
    if (owner == nullptr || !IsWindowVisible(owner) || !GetWindowRect(owner, &around)) SystemParametersInfoW(SPI_GETWORKAREA, 0, &around, 0);
    // For example, a work area 1920 wide starting at 0 and a window 400 wide give left 760.
    const int left = around.left + (around.right - around.left - width) / 2;
    const int top = around.top + (around.bottom - around.top - height) / 2;
    // Clamping at 0 keeps the caption from landing above or left of coordinate 0 when the window
    // is larger than the area around it.
    SetWindowPos(Window, nullptr, std::max(0, left), std::max(0, top), width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

int TDialogWindow::IndexOf(HWND control) const
{
    const auto at = std::find(Controls.begin(), Controls.end(), control);
    // Gives -1 for windows that are not among the controls, such as the dialog itself.
    return at == Controls.end() ? -1 : static_cast<int>(at - Controls.begin());
}

int TDialogWindow::CommandIndex(WORD id) const
{
    const int index = id - kFirstControlId;
    // Ids below kFirstControlId, such as IDOK and IDCANCEL, and ids past the last control give -1.
    return index >= 0 && index < static_cast<int>(Controls.size()) ? index : -1;
}

RECT TDialogWindow::ControlRect(int index) const
{
    RECT place{};
    GetWindowRect(Control(index), &place);
    // The RECT is mapped as its two corner POINTs, from screen to client coordinates.
    MapWindowPoints(nullptr, Window, reinterpret_cast<POINT*>(&place), 2);
    return place;
}

void TDialogWindow::MoveControl(int index, const RECT& place)
{
    SetWindowPos(Control(index), nullptr, place.left, place.top, place.right - place.left, place.bottom - place.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

void TDialogWindow::SetCaption(const UnicodeString& text)
{
    SetWindowTextW(Window, Wide(text));
}

void TDialogWindow::SetControlText(int index, const UnicodeString& text)
{
    SetWindowTextW(Control(index), Wide(text));
}

UnicodeString TDialogWindow::ControlText(HWND control) const
{
    const int length = GetWindowTextLengthW(control);
    // One extra unit makes room for the terminator that GetWindowTextW writes.
    std::u16string text(static_cast<std::size_t>(length) + 1, u'\0');
    const int copied = GetWindowTextW(control, reinterpret_cast<wchar_t*>(text.data()), length + 1);
    // Cut to the count actually copied, which may be less than the reported length; a negative
    // count gives an empty string.
    text.resize(static_cast<std::size_t>(std::max(copied, 0)));
    return text;
}

void TDialogWindow::FitToText(int index)
{
    HWND control = Control(index);
    const UnicodeString text = ControlText(control);
    HDC dc = GetDC(control);
    // A fresh DC carries the default font, so the control's own font is selected for measuring and
    // the old one restored before the DC is released.
    const HGDIOBJ before = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0)));
    // Measured as the label draws it.
    RECT extent{};
    DrawTextW(dc, Wide(text), static_cast<int>(text.size()), &extent, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, before);
    ReleaseDC(control, dc);
    // With DT_CALCRECT the rectangle starts at 0,0, so right and bottom are the text's width and
    // height; the height never drops below the layout's, and the top-left corner stays put.
    SetWindowPos(control, nullptr, 0, 0, extent.right, std::max<LONG>(extent.bottom, Form.Controls[index].Height), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TDialogWindow::FitLabel(int index, int width)
{
    const UnicodeString text = ControlText(Control(index));
    const TFontRequest fitting = FontToFit(FormFontRequest(), Wide(text), width);
    // FontToFit keeps the request's Family pointer unless it switched to the condensed face, so
    // comparing pointers and heights shows whether the label needs its own font.
    if (fitting.Family != Form.FontFamily || fitting.Pixels != FormFontRequest().Pixels) SetControlFont(index, fitting);
    FitToText(index);
}

TFontRequest TDialogWindow::FormFontRequest() const
{
    return {Form.FontFamily, PointsToPixels(Form.FontPoints)};
}

void TDialogWindow::SetControlFont(int index, const TFontRequest& request)
{
    HFONT font = MakeFont(request);
    // Each call makes a new font that is kept until the dialog is destroyed; TRUE redraws the
    // control.
    Owned.push_back(font);
    SendMessageW(Control(index), WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

void TDialogWindow::SetTextColour(int index, COLORREF colour)
{
    TextColours[static_cast<std::size_t>(index)] = colour;
}

void TDialogWindow::SetHint(int index, const UnicodeString& text)
{
    // The tool tip window is made once per showing, on the first hint.
    if (Hints == nullptr) {
        const INITCOMMONCONTROLSEX classes{sizeof classes, ICC_WIN95_CLASSES};
        InitCommonControlsEx(&classes);
        // Owned by the dialog, it goes with it.
        Hints = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, Window, nullptr, GetModuleHandleW(nullptr), nullptr);
    }
    TTTOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;  // understood by every version of the common controls
    // TTF_IDISHWND makes uId the control's handle, and TTF_SUBCLASS lets the tool tip watch the
    // control's mouse messages itself.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = Window;
    tool.uId = reinterpret_cast<UINT_PTR>(Control(index));
    tool.lpszText = const_cast<wchar_t*>(Wide(text));
    SendMessageW(Hints, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

void TDialogWindow::EndModal(bool ok)
{
    // The value becomes ShowModal's result, which is true only for IDOK.
    EndDialog(Window, ok ? IDOK : IDCANCEL);
}

}  // namespace OrvaneComm32::Win32Forms
