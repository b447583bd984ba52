/*
 * Message boxes, opening addresses and asking for a save file name go through replaceable handlers
 * held in function-local statics. An empty handler means the Qt dialog or desktop service is used.
 * Setting a handler replaces the previous one for all later calls, so a test can answer dialogs
 * without showing any window.
 */
#include "platform/qt/MessageDialogs.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>

#include "platform/qt/QtText.h"

using Rtl::UnicodeString;

namespace QtPlatform {

namespace {

TMessageBoxHandler& BoxHandler()
{
    static TMessageBoxHandler handler;
    return handler;
}

TShellOpenHandler& OpenHandler()
{
    static TShellOpenHandler handler;
    return handler;
}

TSaveFileNameHandler& SaveHandler()
{
    static TSaveFileNameHandler handler;
    return handler;
}

UnicodeString ApplicationName()
{
    return FromQString(QCoreApplication::applicationName());
}

int ShowQtBox(const TMessageBoxRequest& request)
{
    QMessageBox box(request.Parent);
    box.setWindowTitle(ToQString(request.Caption));
    box.setText(ToQString(request.Text));
    // The icon comes from the high nibble of the flags; any other value there shows no icon.
    switch (request.Flags & 0xF0) {
        case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
        case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
        case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
        case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
        default: break;
    }
    // The buttons come from the low nibble; any combination not listed shows only OK.
    switch (request.Flags & 0x0F) {
        case MB_OKCANCEL: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
        case MB_YESNO: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
        default: box.setStandardButtons(QMessageBox::Ok); break;
    }
    // Any button other than Cancel, Yes and No, OK included, is reported as IDOK.
    switch (box.exec()) {
        case QMessageBox::Cancel: return IDCANCEL;
        case QMessageBox::Yes: return IDYES;
        case QMessageBox::No: return IDNO;
        default: return IDOK;
    }
}

}  // namespace

int MessageBox(QWidget* parent, const UnicodeString& text, const UnicodeString& caption, unsigned flags)
{
    const TMessageBoxRequest request{parent, text, caption, flags};
    return BoxHandler() ? BoxHandler()(request) : ShowQtBox(request);
}

void ShowMessage(const UnicodeString& text)
{
    // The caption is the application name set on the Qt application object.
    MessageBox(nullptr, text, ApplicationName(), MB_OK);
}

void ShowException(const UnicodeString& message)
{
    MessageBox(nullptr, message, ApplicationName(), MB_OK | MB_ICONERROR);
}

bool ShellOpen(const UnicodeString& address)
{
    if (OpenHandler()) return OpenHandler()(address);
    return QDesktopServices::openUrl(QUrl(ToQString(address)));
}

UnicodeString AskSaveFileName(QWidget* parent, const UnicodeString& caption, const UnicodeString& suggested)
{
    if (SaveHandler()) return SaveHandler()(caption, suggested);
    // QFileDialog gives an empty string when the user cancels, so callers receive an empty name.
    return FromQString(QFileDialog::getSaveFileName(parent, ToQString(caption), ToQString(suggested)));
}

void SetMessageBoxHandler(TMessageBoxHandler handler)
{
    // Passing an empty function restores the Qt dialog.
    BoxHandler() = std::move(handler);
}

void SetShellOpenHandler(TShellOpenHandler handler)
{
    OpenHandler() = std::move(handler);
}

void SetSaveFileNameHandler(TSaveFileNameHandler handler)
{
    SaveHandler() = std::move(handler);
}

}  // namespace QtPlatform
