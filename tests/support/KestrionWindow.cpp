/*
 * Builds Kestrion's main window once per test on an offscreen application made once per suite.
 * SetUp points the device directory, sysfs root and configuration folder into a temporary tree,
 * records message boxes and shell opens, resets the unit's globals, then creates TForm1 and wraps
 * Timer1's handler in a tick counter. The helpers drive widgets, play COM1's far end through the
 * pty master, or run the event loop with QTest::qWaitFor until a condition holds.
 */
#include "tests/support/KestrionWindow.h"

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/qt/MessageDialogs.h"
#include "platform/qt/QtText.h"
#include "platform/qt/VclForms.h"
#include "tests/support/OffscreenQt.h"

using Rtl::TNotifyEvent;
using Rtl::TObject;
using Rtl::UnicodeString;

namespace TestSupport {

namespace {

// Made and deleted around each suite: Qt's own objects must go before the program's exit.
Vcl::TApplication* application = nullptr;

std::string ToHexText(const std::string& bytes)
{
    // HexText takes unsigned bytes, so the string's chars are reinterpreted; its result comes back
    // as UTF-8.
    return Rtl::ToUtf8(Kestrion::HexText(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace

void KestrionWindowTest::SetUpTestSuite()
{
    QtArguments& arguments = OffscreenArguments();
    // OffscreenArguments selects the offscreen platform before this constructor runs, and its argc
    // and argv outlive the application.
    application = new Vcl::TApplication(arguments.argc, arguments.argv);
    Vcl::Application->Initialize();
    Vcl::Application->MainFormOnTaskBar = true;
    Vcl::Application->SetTitle(u"Kestrion");
}

void KestrionWindowTest::TearDownTestSuite()
{
    delete application;
    application = nullptr;
}

void KestrionWindowTest::SetUp()
{
    // In peer mode no pair is made, so com1_ stays null and FarEndReceives and FarEndSends must
    // not be called.
    if (const char* peer = std::getenv("KESTRION_PEER_DIR")) {
        deviceDir_ = std::make_unique<ScopedEnv>("ORVANECOMM_DEVICE_DIR", peer);
    } else {
        com1_ = std::make_unique<PtyPair>();
        dir_.MakeDir("dev");
        dir_.Symlink(com1_->SlavePath(), "dev/COM1");
        dir_.WriteFile("dev/COM5", "");  // a port that is not there: no terminal behind the name
        deviceDir_ = std::make_unique<ScopedEnv>("ORVANECOMM_DEVICE_DIR", dir_.Path() + "/dev");
    }
    // Both modes get exactly one ttyUSB0 in the fake sysfs tree.
    dir_.WriteFile("sys/class/tty/ttyUSB0/device/uevent", "");
    sysfsRoot_ = std::make_unique<ScopedEnv>("ORVANECOMM_SYSFS_ROOT", dir_.Path() + "/sys");
    configHome_ = std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", dir_.Path() + "/config");

    QtPlatform::SetMessageBoxHandler([this](const QtPlatform::TMessageBoxRequest& request) {
        boxes_.push_back(Rtl::ToUtf8(request.Text));
        // duringBox_ runs before IDOK is returned, while the code under test is still waiting on
        // the box.
        if (duringBox_) duringBox_();
        return QtPlatform::IDOK;
    });
    QtPlatform::SetShellOpenHandler([this](const UnicodeString& address) {
        opened_.push_back(Rtl::ToUtf8(address));
        return true;
    });

    // The unit's shared state starts as at program start.
    CommandBytes.clear();
    CrcValue = 0;
    LogLine.clear();
    ReceivedCount = 0;
    SendInterval = 0;
    ExpectedReplyLength = 0;

    // As Application->CreateForm does.
    form_ = std::make_unique<TForm1>();
    // The global is set before AfterConstruction, in the order Application->CreateForm uses.
    Form1 = form_.get();
    form_->AfterConstruction();
    // The window's own handler is kept so Tick can count and then forward to it, leaving the
    // window's behaviour unchanged.
    windowTick_ = form_->Timer1->OnTimer;
    form_->Timer1->OnTimer = TNotifyEvent::Bind<&KestrionWindowTest::Tick>(this);
    form_->show();
    // Waiting for the window to be exposed and active lets the later focus changes and clicks take
    // effect.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    form_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
}

void KestrionWindowTest::TearDown()
{
    // The form goes first, while the box handlers and the test's configuration folder are still in
    // place for anything it does on closing.
    form_.reset();
    Form1 = nullptr;
    QtPlatform::SetMessageBoxHandler(nullptr);
    QtPlatform::SetShellOpenHandler(nullptr);
    configHome_.reset();
}

std::vector<std::string> KestrionWindowTest::Log() const
{
    std::vector<std::string> lines;
    const QString text = QtPlatform::ToQString(form_->Memo3->Text());
    // Empty text gives no lines instead of one empty line; "a\nb\n" gives three entries, the last
    // empty.
    if (text.isEmpty()) return lines;
    for (const QString& line : text.split('\n')) lines.push_back(line.toStdString());
    return lines;
}

bool KestrionWindowTest::WaitForLog(std::size_t n, int timeoutMs) const
{
    return QTest::qWaitFor([&] { return Log().size() >= n; }, timeoutMs);
}

void KestrionWindowTest::Tick(TObject* sender)
{
    ++ticks_;
    windowTick_(sender);
}

bool KestrionWindowTest::WaitForTicks(int n, int timeoutMs)
{
    // The target counts from now: with ticks_ at 5 and n of 2, it waits for 7.
    const int target = ticks_ + n;
    return QTest::qWaitFor([&] { return ticks_ >= target; }, timeoutMs);
}

std::string KestrionWindowTest::FarEndReceives(std::size_t n, int timeoutMs) const
{
    return ToHexText(com1_->Receive(n, timeoutMs));
}

void KestrionWindowTest::FarEndSends(const std::string& hex) const
{
    // The hex text is parsed into bytes and written, all of it, on the master.
    const auto bytes = Kestrion::RequestBytes(Rtl::FromUtf8(hex));
    com1_->Send(std::string(bytes->begin(), bytes->end()));
}

void KestrionWindowTest::EnterRequest(const std::string& text) const
{
    form_->Memo1->setFocus(Qt::MouseFocusReason);
    form_->Memo1->setPlainText(QString::fromStdString(text));
    // Leaving Memo1 by Tab runs its focus-out handling, as when the user moves on.
    form_->Edit1->setFocus(Qt::TabFocusReason);
}

void KestrionWindowTest::Click(QWidget* widget) const
{
    QTest::mouseClick(widget, Qt::LeftButton);
}

void KestrionWindowTest::PlugPort(const std::string& tty) const
{
    dir_.WriteFile("sys/class/tty/" + tty + "/device/uevent", "");
    // The variable is read on each call, so peer mode uses the peer directory; the temporary
    // stream creates the empty file and closes it at once.
    std::ofstream(std::string(std::getenv("ORVANECOMM_DEVICE_DIR")) + "/" + tty);
}

void KestrionWindowTest::UnplugPort(const std::string& tty) const
{
    std::filesystem::remove(std::string(std::getenv("ORVANECOMM_DEVICE_DIR")) + "/" + tty);
    std::filesystem::remove_all(dir_.Path() + "/sys/class/tty/" + tty);
}

bool KestrionWindowTest::WaitForMachinePorts(const std::vector<std::string>& ports) const
{
    const auto listed = [this] {
        std::vector<std::string> names;
        // Index 16 skips COM01 to COM16; the remaining entries must equal ports in order.
        for (int i = 16; i < form_->ComboBox1->count(); ++i) names.push_back(form_->ComboBox1->itemText(i).toStdString());
        return names;
    };
    return QTest::qWaitFor([&] { return listed() == ports; }, 5000);
}

}  // namespace TestSupport
