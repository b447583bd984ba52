#include "platform/win32ui/VclForms.h"

#include <cwchar>
#include <exception>
#include <iterator>

#include "platform/vcl/MessageQueue.h"
#include "platform/win32ui/MessageDialogs.h"
#include "platform/win32ui/VclEvents.h"
#include "platform/win32ui/Win32.h"

using Rtl::Exception;
using Rtl::TObject;
using Rtl::UnicodeString;

namespace Vcl {

TApplication* Application = nullptr;

namespace {

constexpr wchar_t kFormClass[] = L"VclForm";

const wchar_t* FormClass()
{
    Win32Ui::RegisterClassOnce(kFormClass, LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW)));
    return kFormClass;
}

DWORD FrameStyle(TFormBorderStyle border, unsigned icons)
{
    DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_CLIPCHILDREN;
    if (icons & biSystemMenu) style |= WS_SYSMENU;
    if (icons & biMinimize) style |= WS_MINIMIZEBOX;
    if (icons & biMaximize) style |= WS_MAXIMIZEBOX;
    if (border == TFormBorderStyle::bsSizeable) style |= WS_THICKFRAME;
    return style;
}

// Calls Loaded on every auto-sized label and gives every hint its place, below control.
void LoadChildren(TControl& control)
{
    for (TControl* child : control.Children()) {
        if (auto* label = dynamic_cast<TLabel*>(child)) label->Loaded();
        if (!child->Hint().empty()) child->SetHint(child->Hint());
        LoadChildren(*child);
    }
}

bool KeyDown(int key)
{
    return (GetKeyState(key) & 0x8000) != 0;
}

// The window of the form that holds window, or null when window is in none of our forms.
::HWND FormOf(::HWND window)
{
    const ::HWND root = window != nullptr ? GetAncestor(window, GA_ROOT) : nullptr;
    wchar_t name[std::size(kFormClass)] = {};
    if (root == nullptr || GetClassNameW(root, name, static_cast<int>(std::size(name))) == 0) return nullptr;
    return std::wcscmp(name, kFormClass) == 0 ? root : nullptr;
}

// Tab and Shift+Tab (without Ctrl or Alt) in a form: the focus moves to the next (previous)
// control with a tab stop, in the order the form made them, as the system's dialog boxes move
// it; the key goes no further, so a multi-line box types no tab. True when the message was such
// a key.
bool TabMovesFocus(const MSG& msg)
{
    if (msg.message != WM_KEYDOWN || msg.wParam != VK_TAB || KeyDown(VK_CONTROL) || KeyDown(VK_MENU)) return false;
    const ::HWND form = FormOf(msg.hwnd);
    if (form == nullptr) return false;
    // The control that holds the focus: a drop-down list's own edit field stands for its list.
    ::HWND control = msg.hwnd;
    while (control != form && (GetWindowLongPtrW(control, GWL_STYLE) & WS_TABSTOP) == 0) control = GetAncestor(control, GA_PARENT);
    const ::HWND next = GetNextDlgTabItem(form, control == form ? nullptr : control, KeyDown(VK_SHIFT));
    if (next != nullptr) SetFocus(next);
    return true;
}

// One message of the application's loop.
void Deliver(const MSG& msg)
{
    if (TabMovesFocus(msg)) return;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
}

}  // namespace

TForm::TForm() : TControl(nullptr, FormClass(), FrameStyle(TFormBorderStyle::bsSizeable, biSystemMenu), 0), TComponent(nullptr)
{
    paintsBackground_ = true;
}

UnicodeString TForm::Caption() const
{
    return Win32Ui::WindowText(handle_);
}

void TForm::SetCaption(const UnicodeString& caption)
{
    SetWindowTextW(handle_, Win32Ui::Wide(caption));
}

void TForm::SetBounds(int left, int top, int width, int height)
{
    clientWidth_ = width;
    clientHeight_ = height;
    RECT frame{0, 0, width, height};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(handle_, GWL_STYLE)), FALSE, 0);
    MoveWindow(handle_, left, top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
}

void TForm::Loaded()
{
    SetWindowLongPtrW(handle_, GWL_STYLE, static_cast<LONG_PTR>(FrameStyle(borderStyle_, borderIcons_)));
    RECT placed;
    GetWindowRect(handle_, &placed);
    SetBounds(placed.left, placed.top, clientWidth_, clientHeight_);
    GetWindowRect(handle_, &placed);
    designedWidth_ = placed.right - placed.left;
    designedHeight_ = placed.bottom - placed.top;
    SetWindowPos(handle_, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    LoadChildren(*this);
}

void TForm::AfterConstruction()
{
    Fire(OnCreate, static_cast<TObject*>(this));
}

bool TForm::Message(unsigned msg, std::uintptr_t wParam, std::intptr_t lParam, std::intptr_t& result)
{
    switch (msg) {
        case WM_SIZE: {
            if (wParam == SIZE_MINIMIZED || clientWidth_ == 0) break;
            const int oldWidth = clientWidth_, oldHeight = clientHeight_;
            clientWidth_ = LOWORD(lParam);
            clientHeight_ = HIWORD(lParam);
            KeepAnchors(clientWidth_ - oldWidth, clientHeight_ - oldHeight);
            break;
        }
        case WM_GETMINMAXINFO:
            if (borderStyle_ == TFormBorderStyle::bsSizeable && designedWidth_ > 0) {
                auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
                limits->ptMinTrackSize = POINT{designedWidth_, designedHeight_};
            }
            break;
        case WM_CLOSE:
            Fire(OnClose, static_cast<TObject*>(this));
            ShowWindow(handle_, SW_HIDE);
            if (Application != nullptr && Application->MainForm() == this) PostQuitMessage(0);
            result = 0;
            return true;
        default: break;
    }
    return TControl::Message(msg, wParam, lParam, result);
}

// ---------------------------------------------------------------------------------------------

TApplication::TApplication(int&, char**)
{
    Application = this;
    // The components' handlers run under the loop of Run, as the controls' do.
    SetLoopExceptionHandler(HandleException);
}

TApplication::~TApplication()
{
    while (!forms_.empty()) forms_.pop_back();
    SetLoopExceptionHandler(nullptr);
    Application = nullptr;
}

void TApplication::Initialize()
{
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
}

void TApplication::Run()
{
    if (MainForm() == nullptr) return;
    ShowWindow(MainForm()->Handle(), SW_SHOW);
    UpdateWindow(MainForm()->Handle());
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) Deliver(msg);
}

void TApplication::ProcessMessages()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // Run's loop ends on it.
            PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        Deliver(msg);
    }
}

void TApplication::ShowException(const Exception& error)
{
    Win32Ui::ShowException(error.Message);
}

}  // namespace Vcl
