#pragma once
// Modal message boxes, the application's error display, the shell's open and the save-file
// dialog, as the GUI code calls them. Each goes through one replaceable handler so that tests answer a box instead of
// blocking on it, and record what would have been opened.
#include <functional>

#include "platform/rtl/Export.h"
#include "platform/rtl/UnicodeString.h"

class QWidget;

namespace QtPlatform {

using Rtl::UnicodeString;

// Message-box flags and answers, with the values the dialogs were designed with.
constexpr unsigned MB_OK = 0x00, MB_OKCANCEL = 0x01, MB_YESNO = 0x04;
constexpr unsigned MB_ICONERROR = 0x10, MB_ICONQUESTION = 0x20, MB_ICONWARNING = 0x30, MB_ICONINFORMATION = 0x40;
constexpr int IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7;

struct TMessageBoxRequest {
    QWidget* Parent;
    UnicodeString Text;
    UnicodeString Caption;
    unsigned Flags;
};

// Shows a modal box and returns the button pressed (IDOK, IDCANCEL, IDYES or IDNO).
ORVANE_EXPORT int MessageBox(QWidget* parent, const UnicodeString& text, const UnicodeString& caption, unsigned flags);
// A modal box with the text and an OK button, titled with the application's name.
ORVANE_EXPORT void ShowMessage(const UnicodeString& text);
// The application's standard display of an error that escaped an event handler.
ORVANE_EXPORT void ShowException(const UnicodeString& message);
// Opens a web or mail address with the desktop's default handler; false when none took it.
ORVANE_EXPORT bool ShellOpen(const UnicodeString& address);
// Asks, in a modal file dialog, for the path of a file to save into (suggested: the name first
// offered); empty when the user cancels.
ORVANE_EXPORT UnicodeString AskSaveFileName(QWidget* parent, const UnicodeString& caption, const UnicodeString& suggested);

// Test seams: an empty handler restores the real behaviour. ShowMessage and ShowException
// reach the message-box handler too (caption: the application's name; flags MB_OK, and
// MB_ICONERROR for errors).
using TMessageBoxHandler = std::function<int(const TMessageBoxRequest&)>;
using TShellOpenHandler = std::function<bool(const UnicodeString&)>;
using TSaveFileNameHandler = std::function<UnicodeString(const UnicodeString& caption, const UnicodeString& suggested)>;
ORVANE_EXPORT void SetMessageBoxHandler(TMessageBoxHandler handler);
ORVANE_EXPORT void SetShellOpenHandler(TShellOpenHandler handler);
ORVANE_EXPORT void SetSaveFileNameHandler(TSaveFileNameHandler handler);

}  // namespace QtPlatform
