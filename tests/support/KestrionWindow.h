#pragma once
// A fixture that makes Kestrion's main window the way the program does, offscreen, with message
// boxes and the shell's open answered by the test, COM1 of the device directory on a
// pseudo-terminal pair whose far end the test plays, and a fake sysfs tree (one ttyUSB0).
// When KESTRION_PEER_DIR is set (the peer tests' wrapper sets it) that directory is the device
// directory instead: its COM1 leads to a real Modbus slave, and the far-end helpers are not used.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QtTest/QTest>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/PtyPair.h"
#include "tests/support/TempDir.h"
#include "tool/window/ModbusCommand.h"

namespace TestSupport {

class KestrionWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Log lines of Memo3, in order.
    std::vector<std::string> Log() const;
    // Runs the event loop until the log has n lines or timeoutMs passed; true when it has.
    bool WaitForLog(std::size_t n, int timeoutMs = 3000) const;
    // Reads what the far end received, up to n bytes, as hexadecimal text ("01 03 ").
    std::string FarEndReceives(std::size_t n, int timeoutMs = 3000) const;
    // Sends bytes given as hexadecimal text from the far end.
    void FarEndSends(const std::string& hex) const;
    // Types the request into Memo1 and moves the focus on, as the user does.
    void EnterRequest(const std::string& text) const;
    void Click(QWidget* widget) const;
    // A port that comes to the machine (its class entry in the fake sysfs tree, then its device
    // in the device directory), and goes again (its device first).
    void PlugPort(const std::string& tty) const;
    void UnplugPort(const std::string& tty) const;
    // Runs the event loop until ComboBox1 lists exactly these entries after COM01 ... COM16.
    bool WaitForMachinePorts(const std::vector<std::string>& ports) const;
    // Runs the event loop until Timer1 has ticked n more times; true when it has.
    bool WaitForTicks(int n, int timeoutMs = 5000);

    TempDir dir_;
    std::unique_ptr<PtyPair> com1_;
    std::unique_ptr<ScopedEnv> deviceDir_;
    std::unique_ptr<ScopedEnv> sysfsRoot_;
    // The user's configuration folder, where the window keeps its settings: the test's own.
    std::unique_ptr<ScopedEnv> configHome_;
    std::unique_ptr<TForm1> form_;
    // Texts of the message boxes shown, in order; the handler runs `duringBox` (if set) while
    // "its box is open".
    std::vector<std::string> boxes_;
    std::function<void()> duringBox_;
    std::vector<std::string> opened_;

private:
    // Timer1's handler, counted on its way to the window's own.
    void Tick(Rtl::TObject* sender);
    Rtl::TNotifyEvent windowTick_;
    int ticks_ = 0;
};

}  // namespace TestSupport
