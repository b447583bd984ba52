/*
 * Shows message boxes, opens addresses through the shell and asks for a save path on Win32. Every
 * message box goes through ShowMessageBox, which passes the request to a handler once one has been
 * installed and otherwise calls MessageBoxW. ShowMessage and ShowException use the application's
 * title as the caption and its main form as the owner, when these exist.
 */
#include "platform/win32ui/MessageDialogs.h"

#include "platform/win32ui/Win32.h"

#include <commdlg.h>
#include <shellapi.h>

#include "platform/win32ui/VclForms.h"

using Rtl::UnicodeString;

namespace Win32Ui {

namespace {

// A function-local static, empty until SetMessageBoxHandler fills it; an empty handler tests
// false, so the system box is used.
TMessageBoxHandler& BoxHandler()
{
    static TMessageBoxHandler handler;
    return handler;
}

UnicodeString ApplicationName()
{
    // No application gives an empty caption.
    return Vcl::Application != nullptr ? Vcl::Application->Title() : UnicodeString();
}

HWND MainWindow()
{
    // Null when there is no application or main form, so the box or shell window has no owner.
    return Vcl::Application != nullptr && Vcl::Application->MainForm() != nullptr ? Vcl::Application->MainForm()->Handle() : nullptr;
}

// ShellExecuteW's result above this value is success.
constexpr INT_PTR kShellExecuteSucceeded = 32;
constexpr DWORD kLongestPath = 32768;

}  // namespace

int ShowMessageBox(TWindowHandle parent, const UnicodeString& text, const UnicodeString& caption, unsigned flags)
{
    // The handler's int stands in for the button code that MessageBoxW would have returned.
    if (BoxHandler()) return BoxHandler()(TMessageBoxRequest{parent, text, caption, flags});
    return MessageBoxW(parent, Wide(text), Wide(caption), flags);
}

void ShowMessage(const UnicodeString& text)
{
    ShowMessageBox(MainWindow(), text, ApplicationName(), MB_OK);
}

void ShowException(const UnicodeString& message)
{
    ShowMessageBox(MainWindow(), message, ApplicationName(), MB_OK | MB_ICONERROR);
}

bool ShellOpen(const UnicodeString& address)
{
    const auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(MainWindow(), L"open", Wide(address), nullptr, nullptr, SW_SHOWNORMAL));
    return result > kShellExecuteSucceeded;
}

UnicodeString AskSaveFileName(TWindowHandle parent, const UnicodeString& caption, const UnicodeString& suggested)
{
    UnicodeString path = suggested;
    // The buffer holds the suggested name followed by NULs, 32768 code units in all; a longer
    // suggestion would be cut.
    path.resize(kLongestPath, u'\0');
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = parent;
    dialog.lpstrFile = reinterpret_cast<wchar_t*>(path.data());
    dialog.nMaxFile = kLongestPath;
    dialog.lpstrTitle = Wide(caption);
    dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    // A cancel and a failure of the dialog both give the empty string.
    if (!GetSaveFileNameW(&dialog)) return u"";
    // The dialog writes a terminated path, so everything from the first NUL on is padding.
    path.resize(path.find(u'\0'));
    return path;
}

void SetMessageBoxHandler(TMessageBoxHandler handler)
{
    BoxHandler() = std::move(handler);
}

}  // namespace Win32Ui
