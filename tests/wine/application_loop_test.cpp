// The application's own message loop on the Win32 binding (TApplication::Run, a plain
// GetMessageW/DispatchMessageW loop): an error that escapes a component's handler, delivered there
// through its notification window, reaches the application's error display, and the loop goes on.
#include "platform/vcl/MessageQueue.h"
#include "platform/win32ui/MessageDialogs.h"
#include "platform/win32ui/VclForms.h"

#include <windows.h>
// Our functions of these names, not the system's macros.
#undef PostMessage

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr unsigned kNotify = Vcl::wmUser + 7;
constexpr std::intptr_t kFailing = 1;
constexpr std::intptr_t kNext = 2;
constexpr char kError[] = "the device has gone away";

// A component's notification window: its handler fails on kFailing; on kNext it records the
// message and closes the main form, which ends the loop.
class TComponentWindow {
public:
    TComponentWindow() : window(Vcl::AllocateHWnd(Vcl::TWndMethod::Bind<&TComponentWindow::WndProc>(this))) {}
    ~TComponentWindow() { Vcl::DeallocateHWnd(window); }

    void WndProc(Vcl::TMessage& m)
    {
        if (m.LParam == kFailing) throw std::runtime_error(kError);
        received.push_back(m.LParam);
        PostMessageW(Vcl::Application->MainForm()->Handle(), WM_CLOSE, 0, 0);
    }

    Vcl::HWND window;
    std::vector<std::intptr_t> received;
};

}  // namespace

TEST(ApplicationLoopTest, AComponentHandlersErrorReachesTheErrorDisplayAndTheLoopGoesOn)
{
    int argc = 0;
    Vcl::TApplication application(argc, nullptr);
    Vcl::TForm* form = nullptr;
    application.CreateForm(form);
    std::vector<std::string> boxes;
    Win32Ui::SetMessageBoxHandler([&](const Win32Ui::TMessageBoxRequest& box) {
        boxes.push_back(Rtl::ToUtf8(box.Text));
        return IDOK;
    });
    TComponentWindow component;
    ASSERT_TRUE(Vcl::PostMessage(component.window, kNotify, 0, kFailing));
    ASSERT_TRUE(Vcl::PostMessage(component.window, kNotify, 0, kNext));

    application.Run();

    EXPECT_EQ(boxes, std::vector<std::string>{kError});
    EXPECT_EQ(component.received, std::vector<std::intptr_t>{kNext});
    Win32Ui::SetMessageBoxHandler(nullptr);
}
