#pragma once
// The class library's form and application object on Qt.
#include <QApplication>
#include <QWidget>
#include <memory>
#include <vector>

#include "platform/qt/MessagePump.h"
#include "platform/rtl/Closure.h"
#include "platform/rtl/Export.h"
#include "platform/rtl/UnicodeString.h"
#include "platform/vcl/TComponent.h"

namespace Vcl {

using Rtl::Exception;
using Rtl::TNotifyEvent;
using Rtl::UnicodeString;

// A top-level window built from a form resource (a Designer .ui file). After the resource has
// created the controls, Loaded() applies what the class library's form resources say and Qt's
// have no place for, read from properties of the resource:
// - on the form: "left" and "top" (screen position), "borderStyle" "bsSingle" (fixed size) or
//   "bsSizeable" (no smaller than designed), "borderIcons" (a list of biSystemMenu, biMinimize,
//   biMaximize);
// - on any widget: "anchors" (see QtPlatform::AnchorChildren);
// - on any widget: "fontPixelSize" (font heights are in pixels), "hint" and "showHint" (see
//   Vcl::SetHint), "autoSize" on labels (sized to their caption);
// - on drop-down lists: see TComboBox::Loaded.
// A form owns the components made with it as owner (deleted before its widgets).
class ORVANE_EXPORT TForm : public QWidget, public TComponent {
public:
    explicit TForm(QWidget* parent = nullptr);

    UnicodeString Caption() const;

    // Raised once the form is made and stored where its creator keeps it (CreateForm).
    TNotifyEvent OnCreate;
    // Raised when the form is closed (by the user or by close()), before it hides.
    TNotifyEvent OnClose;
    void AfterConstruction();

protected:
    void Loaded();
    void closeEvent(QCloseEvent* event) override;
};

// The application object: one per program, made first on the GUI thread and reached through
// Vcl::Application.
class ORVANE_EXPORT TApplication {
public:
    TApplication(int& argc, char** argv);
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // Prepares the platform: the forms' fonts and look (QtPlatform::SetUpLook).
    void Initialize();
    // Kept for the program's start sequence; on Linux desktops every top-level window has its
    // own task-bar entry.
    bool MainFormOnTaskBar = false;
    UnicodeString Title() const;
    void SetTitle(const UnicodeString& title);

    // Creates a form, which the application owns; the first one is the main form, which Run
    // shows.
    template <class Form>
    void CreateForm(Form*& reference)
    {
        auto form = std::make_unique<Form>();
        reference = form.get();
        forms_.push_back(std::move(form));
        reference->AfterConstruction();
    }
    QWidget* MainForm() const { return forms_.empty() ? nullptr : forms_.front().get(); }

    // Shows the main form and runs the message loop until it closes.
    void Run();
    // Shows an error in a message box.
    void ShowException(const Exception& error);

private:
    QApplication qt_;
    // Delivers the components' notifications on this (the GUI) thread; an error that escapes
    // their handlers goes to the error display like any other handler's.
    QtPlatform::TMessagePump pump_;
    std::vector<std::unique_ptr<TForm>> forms_;
};

extern ORVANE_EXPORT TApplication* Application;

}  // namespace Vcl
