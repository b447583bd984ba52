// Kestrion's window on the Win32 controls, under Wine: every control where ModbusCommand.ui puts
// it, with its text, read back through the system's calls; Kestrion.exe starting and showing its
// window; and, where tests/wine/run.sh has put the kestrion-slave simulator on a port
// (ORVANE_WINE_SLAVE_PORT), requests sent by a click on the send button and logged exactly as the
// Linux window logs them (tests/tool/window/KestrionSlaveExchanges.h).
#include "tool/window/ModbusCommand.h"

#include "platform/win32ui/MessageDialogs.h"
#include "platform/win32ui/Win32.h"
#include "tests/tool/window/KestrionSlaveExchanges.h"
#include "ui_ModbusCommand_layout.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The application object the program makes first, for every case.
class TApplicationEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 0;
        application_ = std::make_unique<Vcl::TApplication>(argc, nullptr);
        Vcl::Application->Initialize();
        Vcl::Application->SetTitle(u"Kestrion");
    }
    void TearDown() override { application_.reset(); }

private:
    std::unique_ptr<Vcl::TApplication> application_;
};

const testing::Environment* const kApplication = testing::AddGlobalTestEnvironment(new TApplicationEnvironment);

struct TChild {
    std::u16string WindowClass;
    RECT Place;  // in the form's client area
    std::u16string Text;
};

std::u16string ClassOf(HWND window)
{
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return reinterpret_cast<const char16_t*>(name);
}

std::u16string TextOf(HWND window)
{
    std::u16string text = Win32Ui::WindowText(window);
    std::erase(text, u'\r');
    return text;
}

// The form's controls, as the system has them (the drop-down lists' own edit fields left out).
std::vector<TChild> Children(HWND form)
{
    std::pair<HWND, std::vector<TChild>> found{form, {}};
    EnumChildWindows(
        form,
        [](HWND child, LPARAM data) -> BOOL {
            auto& [root, children] = *reinterpret_cast<std::pair<HWND, std::vector<TChild>>*>(data);
            if (ClassOf(GetParent(child)) == u"ComboBox") return TRUE;
            RECT place;
            GetWindowRect(child, &place);
            MapWindowPoints(HWND_DESKTOP, root, reinterpret_cast<POINT*>(&place), 2);
            children.push_back(TChild{ClassOf(child), place, TextOf(child)});
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found.second;
}

bool SameClass(const std::u16string& a, const wchar_t* b)
{
    return CompareStringOrdinal(reinterpret_cast<const wchar_t*>(a.c_str()), -1, b, -1, TRUE) == CSTR_EQUAL;
}

// Runs the thread's message loop until done() or timeoutMs have passed; done() then.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left), QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    return true;
}

// The form's control that holds the focus (a drop-down list for its own edit field).
HWND FocusedControl()
{
    HWND focus = GetFocus();
    if (focus != nullptr && ClassOf(GetParent(focus)) == u"ComboBox") focus = GetParent(focus);
    return focus;
}

// Tab (Shift+Tab when back) pressed where the focus is, delivered by the application's loop.
void PressTab(bool back)
{
    BYTE keys[256];
    GetKeyboardState(keys);
    const BYTE shift = keys[VK_SHIFT];
    keys[VK_SHIFT] = back ? 0x80 : 0;
    SetKeyboardState(keys);
    const HWND focus = GetFocus();
    PostMessageW(focus, WM_KEYDOWN, VK_TAB, 1);
    PostMessageW(focus, WM_KEYUP, VK_TAB, 0xC0000001);
    Vcl::Application->ProcessMessages();
    keys[VK_SHIFT] = shift;
    SetKeyboardState(keys);
}

std::vector<std::string> Log()
{
    std::vector<std::string> lines;
    const std::string text = Rtl::ToUtf8(Form1->Memo3->Text());
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

}  // namespace

TEST(KestrionWindowWin32, EveryControlSitsWhereTheFormPutsItWithItsText)
{
    const TForm1 form;  // without FormCreate: the texts are the form's own
    const std::vector<TChild> children = Children(form.Handle());
    EXPECT_EQ(children.size(), std::size(kUiLayout));
    for (const TUiLayoutEntry& entry : kUiLayout) {
        SCOPED_TRACE(entry.Name);
        const TChild* found = nullptr;
        for (const TChild& child : children) {
            if (SameClass(child.WindowClass, entry.WindowClass) && child.Place.left == entry.Left && child.Place.top == entry.Top) found = &child;
        }
        ASSERT_NE(found, nullptr) << "no control of its class at (" << entry.Left << ", " << entry.Top << ")";
        if (!entry.AutoSize) {
            EXPECT_EQ(found->Place.right - found->Place.left, entry.Width);
            EXPECT_EQ(found->Place.bottom - found->Place.top, entry.Height);
        } else {
            EXPECT_GT(found->Place.right - found->Place.left, 0);
        }
        EXPECT_EQ(Rtl::ToUtf8(found->Text), Rtl::ToUtf8(entry.Text));
    }
}

TEST(KestrionWindowWin32, TheProgramShowsItsWindowAndClosesWithIt)
{
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring program(self);
    program = program.substr(0, program.find_last_of(L"\\/") + 1) + L"Kestrion.exe";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(CreateProcessW(program.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
    // A program left running by a failed case is ended with it.
    struct TEnd {
        PROCESS_INFORMATION& Process;
        ~TEnd()
        {
            if (WaitForSingleObject(Process.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(Process.hProcess, 1);
            CloseHandle(Process.hThread);
            CloseHandle(Process.hProcess);
        }
    } end{process};
    // Idle: its message loop runs, the window made and shown before it.
    ASSERT_EQ(WaitForInputIdle(process.hProcess, 30000), 0u);
    const auto shown = std::chrono::steady_clock::now();
    std::pair<DWORD, HWND> found{process.dwProcessId, nullptr};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto& [id, match] = *reinterpret_cast<std::pair<DWORD, HWND>*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner == id && IsWindowVisible(window) && TextOf(window) == u"KestrionV1.1") match = window;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    ASSERT_NE(found.second, nullptr) << "no visible window KestrionV1.1";
    RECT client;
    GetClientRect(found.second, &client);
    EXPECT_EQ(client.right, 705);
    EXPECT_EQ(client.bottom, 446);
    std::printf("Kestrion.exe: window on screen %lld ms after its start\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(shown - start).count()));

    PostMessageW(found.second, WM_CLOSE, 0, 0);
    ASSERT_EQ(WaitForSingleObject(process.hProcess, 30000), WAIT_OBJECT_0);
    DWORD status = 1;
    GetExitCodeProcess(process.hProcess, &status);
    EXPECT_EQ(status, 0u);
}

// As on Linux: Tab and Shift+Tab go round the controls that take the focus in the order of the
// .ui file, the read-only boxes and the drop-down lists among them, and type no tab into the
// multi-line boxes.
TEST(KestrionWindowWin32, TabMovesTheFocusInTheFormsOrder)
{
    std::vector<std::string> boxes;
    Win32Ui::SetMessageBoxHandler([&](const Win32Ui::TMessageBoxRequest& box) {
        boxes.push_back(Rtl::ToUtf8(box.Text));
        return IDOK;
    });
    TForm1 form;
    // The request box's handlers reach the form through Form1.
    Form1 = &form;
    struct TForget {
        ~TForget() { Form1 = nullptr; }
    } forget;
    ShowWindow(form.Handle(), SW_SHOW);
    SetForegroundWindow(form.Handle());
    form.Memo1->SetText(u"01 03 00 00 00 01");
    const std::vector<std::pair<const char*, Vcl::TControl*>> order{
        {"Memo1", form.Memo1},         {"Memo2", form.Memo2},         {"ComboBox1", form.ComboBox1}, {"ComboBox2", form.ComboBox2},
        {"ComboBox3", form.ComboBox3}, {"ComboBox4", form.ComboBox4}, {"ComboBox5", form.ComboBox5}, {"Button1", form.Button1},
        {"Memo3", form.Memo3},         {"Button2", form.Button2},     {"Button3", form.Button3},     {"Edit1", form.Edit1},
        {"Edit2", form.Edit2},         {"Memo4", form.Memo4},         {"Memo5", form.Memo5},
    };
    SetFocus(form.Memo1->Handle());
    ASSERT_EQ(FocusedControl(), form.Memo1->Handle());
    for (const bool back : {false, true}) {
        for (std::size_t step = 1; step <= order.size(); ++step) {
            const auto& [name, control] = order[back ? order.size() - step : step % order.size()];
            PressTab(back);
            EXPECT_EQ(FocusedControl(), control->Handle()) << (back ? "Shift+Tab" : "Tab") << " to " << name;
        }
    }
    EXPECT_EQ(Rtl::ToUtf8(form.Memo1->Text()), "01 03 00 00 00 01 ") << "no tab typed; leaving built the frame";
    EXPECT_EQ(Rtl::ToUtf8(form.Memo2->Text()), "01 03 00 00 00 01 84 0A ");
    EXPECT_TRUE(boxes.empty()) << testing::PrintToString(boxes);
    Win32Ui::SetMessageBoxHandler(nullptr);
}

TEST(KestrionWindowWin32, RequestsSentByAClickAreLoggedAsTheLinuxWindowLogsThem)
{
    const char* port = std::getenv("ORVANE_WINE_SLAVE_PORT");
    if (port == nullptr) GTEST_SKIP() << "run by tests/wine/run.sh with a native build (kestrion-slave on a port)";
    std::vector<std::string> boxes;
    Win32Ui::SetMessageBoxHandler([&](const Win32Ui::TMessageBoxRequest& box) {
        boxes.push_back(Rtl::ToUtf8(box.Text));
        return IDOK;
    });
    Vcl::Application->CreateForm(Form1);
    ShowWindow(Form1->Handle(), SW_SHOW);
    SetForegroundWindow(Form1->Handle());
    // COM7 is the list's seventh entry, COM07.
    Form1->ComboBox1->SetText(u"COM0" + Rtl::FromUtf8(std::string(port).substr(3)));
    Form1->Edit2->SetText(u"0");
    for (const TestSupport::TWindowExchange& exchange : TestSupport::KestrionSlaveExchanges()) {
        SCOPED_TRACE(exchange.Request);
        Form1->Memo3->SetText(u"");
        // Typed into the request box, then the focus moves on, as the user does.
        SetFocus(Form1->Memo1->Handle());
        SetWindowTextW(Form1->Memo1->Handle(), reinterpret_cast<const wchar_t*>(Rtl::FromUtf8(exchange.Request).c_str()));
        SetFocus(Form1->Edit1->Handle());
        SendMessageW(Form1->Button2->Handle(), BM_CLICK, 0, 0);
        ASSERT_EQ(Form1->Button1->Tag(), 1) << testing::PrintToString(boxes);
        EXPECT_EQ(ExpectedReplyLength, exchange.Expected);
        ASSERT_TRUE(PumpUntil([] { return Log().size() >= 2; }, 5000)) << "no reply: " << testing::PrintToString(Log());
        EXPECT_EQ(Log()[0], TestSupport::RequestLine(exchange.Request));
        EXPECT_EQ(Log()[1], exchange.Reply) << testing::PrintToString(Log());
        EXPECT_EQ(CrcValue, 0);
    }
    EXPECT_TRUE(boxes.empty()) << testing::PrintToString(boxes);
    Win32Ui::SetMessageBoxHandler(nullptr);
}
