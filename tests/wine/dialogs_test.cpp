// The settings and about dialogs of the Windows build, on the system's own controls, driven as a
// person drives them: the dialog runs modally on a thread of its own in the thread language of
// each row of the table, and the test reads its windows and clicks its buttons from the main
// thread. Each window that the dialog's thread activates (the dialog, its error box, the about
// box) is caught by a hook on that thread and handed to the test. The port list is the one the
// registry gives (tests/wine/run.sh maps COM5 and up); no port is opened.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "comm/OvCommDevice.h"
#include "comm/dialogs/win32/ui_Unit_OVComm32_About.h"
#include "comm/dialogs/win32/ui_Unit_OvCommDevice_Settings.h"

using namespace OrvaneComm32;
namespace SettingsUi = Win32Forms::Form_OvCommDevice_Settings;
namespace AboutUi = Win32Forms::Form_OVComm32_About;

namespace {

constexpr wchar_t kDialogsLibrary[] = L"libOrvaneComm32Dialogs.dll";
constexpr char16_t kDialogClass[] = u"#32770";
// How long a window may take to come up.
constexpr auto kWindowWait = std::chrono::seconds(20);
constexpr std::uint32_t kComponentBaud = 115200;

struct TLanguage {
    LCID Locale;
    const char16_t* Title;
    const char16_t* NoBaud;
    const char16_t* AboutTitle;
    const char16_t* Version;
    const char16_t* UserPrompt;
};

const TLanguage kLanguages[] = {
    {MAKELCID(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), SORT_DEFAULT), u"COM port Setup", u"Must select baud rate",
     u"About TOvCommDevice...", u"Version: 1.5.0.1", u"User:"},
    {MAKELCID(MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED), SORT_DEFAULT), u"串行口设置", u"必须输入/选择波特率",
     u"关于 TOvCommDevice……", u"版本: 1.5.0.1", u"用户:"},
    {MAKELCID(MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_TRADITIONAL), SORT_DEFAULT), u"序列埠設定", u"必須輸入/選擇序列傳輸速率",
     u"關於 TOvCommDevice……", u"版本: 1.5.0.1", u"用戶:"},
};

void PrintTo(const TLanguage& language, std::ostream* out)
{
    *out << "locale " << language.Locale;
}

std::u16string Text(HWND window)
{
    const int length = GetWindowTextLengthW(window);
    std::u16string text(static_cast<std::size_t>(length) + 1, u'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, reinterpret_cast<wchar_t*>(text.data()), length + 1)));
    return text;
}

std::u16string ClassName(HWND window)
{
    wchar_t name[64] = {};
    GetClassNameW(window, name, static_cast<int>(std::size(name)));
    return reinterpret_cast<const char16_t*>(name);
}

HWND Item(HWND dialog, int index)
{
    return GetDlgItem(dialog, Win32Forms::kFirstControlId + index);
}

// The texts of a dialog's static controls, in the order of its windows.
std::vector<std::u16string> StaticTexts(HWND dialog)
{
    std::vector<std::u16string> texts;
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        if (ClassName(child) == u"Static" && GetWindowTextLengthW(child) > 0) texts.push_back(Text(child));
    }
    return texts;
}

std::vector<std::u16string> ListItems(HWND box)
{
    std::vector<std::u16string> items;
    const auto count = SendMessageW(box, CB_GETCOUNT, 0, 0);
    for (WPARAM i = 0; i < static_cast<WPARAM>(count); ++i) {
        std::u16string item(static_cast<std::size_t>(SendMessageW(box, CB_GETLBTEXTLEN, i, 0)) + 1, u'\0');
        item.resize(static_cast<std::size_t>(SendMessageW(box, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item.data()))));
        items.push_back(item);
    }
    return items;
}

// Shown when its dialog shows (the dialog itself is not shown yet when it is activated).
bool Shown(HWND control)
{
    return (GetWindowLongW(control, GWL_STYLE) & WS_VISIBLE) != 0;
}

RECT ClientPlace(HWND control)
{
    RECT place{};
    GetWindowRect(control, &place);
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&place), 2);
    return place;
}

// Runs a component's settings dialog on a thread of its own, in a thread language, and hands
// over each window that thread activates or gives the focus to.
class TDialogThread {
public:
    TDialogThread(LCID locale, bool designing) : Thread([this, locale, designing] { Run(locale, designing); }) {}
    ~TDialogThread()
    {
        if (Thread.joinable()) Thread.join();
    }

    // The next window the dialog's thread activated; null when none comes in time.
    HWND NextActivated() { return Next(Activated); }
    // The next window the dialog's thread gave the focus to after ForgetFocus; null when none
    // comes in time.
    HWND NextFocused() { return Next(Focused); }
    void ForgetFocus()
    {
        std::lock_guard lock(Mutex);
        Focused.clear();
    }

    // What SettingsDialog returned, once it has; nothing when it does not return in time.
    std::optional<bool> Result()
    {
        std::unique_lock lock(Mutex);
        Changed.wait_for(lock, kWindowWait, [this] { return Returned.has_value(); });
        return Returned;
    }

    DWORD ThreadId() const { return Id; }
    std::uint32_t BaudAfter() const { return Baud; }

private:
    HWND Next(std::deque<HWND>& windows)
    {
        std::unique_lock lock(Mutex);
        if (!Changed.wait_for(lock, kWindowWait, [&windows] { return !windows.empty(); })) return nullptr;
        HWND window = windows.front();
        windows.pop_front();
        return window;
    }

    void Run(LCID locale, bool designing)
    {
        ::SetThreadLocale(locale);
        Id = GetCurrentThreadId();
        Current = this;
        HHOOK hook = SetWindowsHookExW(WH_CBT, Hook, nullptr, Id);
        TOvCommDevice device(nullptr);
        device.SetDesigning(designing);
        const bool ok = device.SettingsDialog(nullptr, false);
        Baud = static_cast<std::uint32_t>(device.Engine()->fGetBaud());
        UnhookWindowsHookEx(hook);
        std::lock_guard lock(Mutex);
        Returned = ok;
        Changed.notify_all();
    }

    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam)
    {
        if (code == HCBT_ACTIVATE || code == HCBT_SETFOCUS) {
            std::lock_guard lock(Current->Mutex);
            (code == HCBT_ACTIVATE ? Current->Activated : Current->Focused).push_back(reinterpret_cast<HWND>(wParam));
            Current->Changed.notify_all();
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }

    static thread_local TDialogThread* Current;
    std::mutex Mutex;
    std::condition_variable Changed;
    std::deque<HWND> Activated;
    std::deque<HWND> Focused;
    std::optional<bool> Returned;
    DWORD Id = 0;
    std::uint32_t Baud = 0;
    std::thread Thread;
};

thread_local TDialogThread* TDialogThread::Current = nullptr;

// The dialog's thread handles what is sent to it once it is back in its modal loop: after this,
// what the activation of a window set in motion (the focus given back to a control) is done.
void WaitUntilIdle(HWND dialog)
{
    SendMessageW(dialog, WM_NULL, 0, 0);
}

HWND FocusOf(DWORD thread)
{
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(thread, &info);
    return info.hwndFocus;
}

class DialogsTest : public ::testing::TestWithParam<TLanguage> {
protected:
    static void SetUpTestSuite()
    {
        // Until the dialogs library is loaded the component has no dialog.
        TOvCommDevice device(nullptr);
        EXPECT_FALSE(device.SettingsDialog(nullptr, false));
        Library = LoadLibraryW(kDialogsLibrary);
        ASSERT_NE(Library, nullptr) << "cannot load the dialogs library: error " << GetLastError();
    }
    static void TearDownTestSuite()
    {
        FreeLibrary(Library);
        // Unloading takes the dialog out of the component again.
        TOvCommDevice device(nullptr);
        EXPECT_FALSE(device.SettingsDialog(nullptr, false));
    }
    static HMODULE Library;
};

HMODULE DialogsTest::Library = nullptr;

TEST_P(DialogsTest, SettingsDialogShowsThePortsAndRefusesAnEmptyBaudRateWithItsMessage)
{
    const TLanguage& language = GetParam();
    TDialogThread run(language.Locale, false);
    HWND dialog = run.NextActivated();
    ASSERT_NE(dialog, nullptr) << "the settings dialog did not come up";
    EXPECT_EQ(ClassName(dialog), kDialogClass);
    EXPECT_EQ(Text(dialog), language.Title);

    // The port list is the component's, from the registry.
    std::vector<std::u16string> ports;
    {
        const TCommSerialPortInfo info;
        for (int i = 0; i < info.PortList->Count(); ++i) ports.push_back((*info.PortList)[i]);
    }
    EXPECT_FALSE(ports.empty()) << "the test run maps no ports";
    EXPECT_EQ(ListItems(Item(dialog, SettingsUi::CbPort)), ports);
    EXPECT_EQ(Text(Item(dialog, SettingsUi::CbSelBaud)), u"115200");

    // At run time only OK and Cancel, 60 pixels either side of the centre.
    EXPECT_FALSE(Shown(Item(dialog, SettingsUi::BnAbout)));
    EXPECT_FALSE(Shown(Item(dialog, SettingsUi::BnDefault)));
    const int okWidth = SettingsUi::kControls[SettingsUi::BnOK].Width;
    EXPECT_EQ(ClientPlace(Item(dialog, SettingsUi::BnOK)).left, (SettingsUi::kForm.ClientWidth - okWidth) / 2 - 60);
    EXPECT_EQ(ClientPlace(Item(dialog, SettingsUi::BnCancel)).left, (SettingsUi::kForm.ClientWidth - okWidth) / 2 + 60);

    // A port chosen (it is not opened), the baud box emptied.
    SendMessageW(Item(dialog, SettingsUi::CbPort), CB_SETCURSEL, 0, 0);
    SetWindowTextW(Item(dialog, SettingsUi::CbSelBaud), L"");
    PostMessageW(Item(dialog, SettingsUi::BnOK), BM_CLICK, 0, 0);
    HWND box = run.NextActivated();
    ASSERT_NE(box, nullptr) << "no error box; the dialog returned " << run.Result().value_or(-1) << ", baud " << run.BaudAfter();
    EXPECT_EQ(ClassName(box), kDialogClass);
    EXPECT_EQ(GetWindow(box, GW_OWNER), dialog);
    EXPECT_EQ(Text(box), language.Title);
    EXPECT_EQ(StaticTexts(box), std::vector<std::u16string>{language.NoBaud});

    PostMessageW(box, WM_COMMAND, IDOK, 0);
    ASSERT_EQ(run.NextActivated(), dialog);
    WaitUntilIdle(dialog);
    // The failing field has the focus: the baud box's edit line.
    HWND focus = FocusOf(run.ThreadId());
    EXPECT_TRUE(IsChild(Item(dialog, SettingsUi::CbSelBaud), focus)) << "the focus is on " << std::hex << focus;

    // Enter in a field walks on to the next one (the parity list after the baud box).
    run.ForgetFocus();
    PostMessageW(focus, WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(run.NextFocused(), Item(dialog, SettingsUi::CbParity));

    // The close box cancels: nothing changed.
    PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(run.Result(), std::optional<bool>(false));
    EXPECT_EQ(run.BaudAfter(), kComponentBaud);
}

TEST_P(DialogsTest, AboutBoxShowsItsTextsFromTheDesignTimeSettingsDialog)
{
    const TLanguage& language = GetParam();
    TDialogThread run(language.Locale, true);
    HWND dialog = run.NextActivated();
    ASSERT_NE(dialog, nullptr) << "the settings dialog did not come up";
    EXPECT_TRUE(Shown(Item(dialog, SettingsUi::BnAbout)));
    EXPECT_TRUE(Shown(Item(dialog, SettingsUi::BnDefault)));

    PostMessageW(Item(dialog, SettingsUi::BnAbout), BM_CLICK, 0, 0);
    HWND about = run.NextActivated();
    ASSERT_NE(about, nullptr) << "the about box did not come up";
    EXPECT_EQ(GetWindow(about, GW_OWNER), dialog);
    EXPECT_EQ(Text(about), language.AboutTitle);
    const std::pair<int, std::u16string> labels[] = {
        {AboutUi::LabelCaption, u"TOvCommDevice"},
        {AboutUi::LabelVersion, language.Version},
        {AboutUi::LabelCo, u"Copyright (C) 2008-2024 Orvane Software"},
        {AboutUi::LabelHomepage, u"https://www.orvane.example/"},
        {AboutUi::LabelEmail, u"support@orvane.example"},
        {AboutUi::LabelPmtUser, language.UserPrompt},
    };
    for (const auto& [label, text] : labels) EXPECT_EQ(Text(Item(about, label)), text) << "label " << label;
    EXPECT_NE(Text(Item(about, AboutUi::LabelOSVer)).find(u"Windows"), std::u16string::npos);
    // The links' hints are their addresses.
    HWND hints = FindWindowExW(nullptr, nullptr, TOOLTIPS_CLASSW, nullptr);
    while (hints != nullptr && GetWindow(hints, GW_OWNER) != about) hints = FindWindowExW(nullptr, hints, TOOLTIPS_CLASSW, nullptr);
    ASSERT_NE(hints, nullptr) << "the about box has no hints";
    for (const auto& [label, address] : {std::pair{AboutUi::LabelHomepage, u"https://www.orvane.example/"}, std::pair{AboutUi::LabelEmail, u"mailto:support@orvane.example"}}) {
        wchar_t hint[128] = {};
        TTTOOLINFOW tool{};
        tool.cbSize = TTTOOLINFOW_V2_SIZE;
        tool.hwnd = about;
        tool.uId = reinterpret_cast<UINT_PTR>(Item(about, label));
        tool.lpszText = hint;
        SendMessageW(hints, TTM_GETTEXTW, std::size(hint), reinterpret_cast<LPARAM>(&tool));
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(hint)), address) << "label " << label;
    }

    PostMessageW(Item(about, AboutUi::BnOK), BM_CLICK, 0, 0);
    ASSERT_EQ(run.NextActivated(), dialog);
    // Esc cancels.
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(run.Result(), std::optional<bool>(false));
}

INSTANTIATE_TEST_SUITE_P(Languages, DialogsTest, ::testing::ValuesIn(kLanguages),
                         [](const auto& info) { return std::to_string(info.param.Locale); });

}  // namespace
