#pragma once
// The class library's form and application object on the system's windows (Win32), with the
// public operations of platform/qt/VclForms.h. The form description sets what the form resource
// gives (see TForm's setters); Loaded() then applies the rules that follow from it.
#include <memory>
#include <vector>

#include "platform/rtl/Closure.h"
#include "platform/rtl/UnicodeString.h"
#include "platform/vcl/TComponent.h"
#include "platform/win32ui/VclControls.h"

namespace Vcl {

using Rtl::Exception;
using Rtl::TNotifyEvent;
using Rtl::UnicodeString;

enum class TFormBorderStyle { bsSizeable, bsSingle };
enum TBorderIcon : unsigned { biSystemMenu = 1, biMinimize = 2, biMaximize = 4 };

// A top-level window. Its bounds are the screen position of the window and the size of its client
// area (as the .ui file gives them); a sizeable form does not shrink below its designed size and
// keeps its children anchored. A form owns the components made with it as owner (deleted before
// its controls). Closing the main form ends the application's message loop.
class TForm : public TControl, public TComponent {
public:
    TForm();

    // The window's place on the screen and its client area's size.
    void SetBounds(int left, int top, int width, int height) override;
    UnicodeString Caption() const;
    void SetCaption(const UnicodeString& caption);
    void SetBorderStyle(TFormBorderStyle style) { borderStyle_ = style; }
    void SetBorderIcons(unsigned icons) { borderIcons_ = icons; }

    TNotifyEvent OnCreate;
    TNotifyEvent OnClose;
    void AfterConstruction();

    bool Message(unsigned msg, std::uintptr_t wParam, std::intptr_t lParam, std::intptr_t& result) override;

protected:
    // Gives the window its frame for the border style and icons and the designed client size,
    // sizes the auto-sized labels, and keeps the layout as designed for the anchors.
    void Loaded();

private:
    TFormBorderStyle borderStyle_ = TFormBorderStyle::bsSizeable;
    unsigned borderIcons_ = biSystemMenu | biMinimize | biMaximize;
    int designedWidth_ = 0, designedHeight_ = 0;  // the whole window's, for the smallest size
    int clientWidth_ = 0, clientHeight_ = 0;
};

// The application object, as platform/qt/VclForms.h's.
class TApplication {
public:
    TApplication(int& argc, char** argv);
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // Prepares the system's controls (common controls for tool tips).
    void Initialize();
    // Kept for the program's start sequence: the main form has the task-bar entry.
    bool MainFormOnTaskBar = false;
    UnicodeString Title() const { return title_; }
    void SetTitle(const UnicodeString& title) { title_ = title; }

    template <class Form>
    void CreateForm(Form*& reference)
    {
        auto form = std::make_unique<Form>();
        reference = form.get();
        forms_.push_back(std::move(form));
        reference->AfterConstruction();
    }
    TForm* MainForm() const { return forms_.empty() ? nullptr : forms_.front().get(); }

    // Shows the main form and runs the message loop (GetMessageW, DispatchMessageW) until it
    // closes. The components' notifications arrive in that loop as window messages; an error
    // that escapes their handlers goes to the error display, as a control's handler's does. Tab
    // and Shift+Tab move the focus among a form's controls in the order the form made them.
    void Run();
    // Delivers the messages that wait, as Run's loop does, and returns when none waits (a quit
    // message is left for Run).
    void ProcessMessages();
    void ShowException(const Exception& error);

private:
    UnicodeString title_;
    std::vector<std::unique_ptr<TForm>> forms_;
};

extern TApplication* Application;

}  // namespace Vcl
