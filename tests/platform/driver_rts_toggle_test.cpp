// RS-485 on a driver whose only RS-485 mode is the control block's RTS toggle (Windows'): the
// device applies what it is asked for with RTS resting low (unless the driver toggles already),
// and asks the driver for the toggle only when RS-485 is asked of it. Played on the scripted
// line, whose driver here takes or refuses a block with RTS_CONTROL_TOGGLE, as Windows' drivers
// do. The rule the driver keeps when it takes it, in the words of the DCB's documentation:
// "RTS_CONTROL_TOGGLE: Specifies that the RTS line will be high if bytes are available for
// transmission. After all buffered bytes have been sent, the RTS line will be low." The driver
// owns RTS then, and the program must not switch it too.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/serial/DriverRtsToggle.h"
#include "tests/support/ScriptedDevice.h"

namespace {

using namespace Serial;

struct TToggleCase {
    const char* name;
    unsigned asked;          // fRtsControl of the block the engine applies
    unsigned current;        // fRtsControl of the driver before
    bool driverTakesToggle;  // whether SetCommState takes a block with RTS_CONTROL_TOGGLE
    // What the driver was given before RS-485 was asked for, and then:
    unsigned appliedFirst;
    bool driversToggle;  // the driver switches RTS (else the program does, or nobody)
    unsigned appliedLast;
    bool rtsRestsHigh;
};

void PrintTo(const TToggleCase& c, std::ostream* os)
{
    *os << c.name;
}

// The engine asks for RTS_CONTROL_TOGGLE whenever RS-485 is on; either way RTS rests low until
// bytes are sent, and only one of the driver and the program switches it.
const TToggleCase kToggleCases[] = {
    {"DriverTakesTheToggle", RTS_CONTROL_TOGGLE, RTS_CONTROL_ENABLE, true, RTS_CONTROL_DISABLE, true, RTS_CONTROL_TOGGLE,
     false},
    {"DriverRefusesTheToggle", RTS_CONTROL_TOGGLE, RTS_CONTROL_ENABLE, false, RTS_CONTROL_DISABLE, false,
     RTS_CONTROL_DISABLE, false},
    // A device's own settings applied again (an attached handle's): the driver goes on toggling.
    {"DriverTogglesAlready", RTS_CONTROL_TOGGLE, RTS_CONTROL_TOGGLE, true, RTS_CONTROL_TOGGLE, true, RTS_CONTROL_TOGGLE,
     false},
    {"BlockWithoutToggleTakenByTheDriver", RTS_CONTROL_ENABLE, RTS_CONTROL_DISABLE, true, RTS_CONTROL_ENABLE, true,
     RTS_CONTROL_TOGGLE, false},
    {"BlockWithoutToggleRefused", RTS_CONTROL_ENABLE, RTS_CONTROL_DISABLE, false, RTS_CONTROL_ENABLE, false,
     RTS_CONTROL_ENABLE, true},
};

class DriverRtsToggleTest : public ::testing::TestWithParam<TToggleCase> {
protected:
    // The driver's SetCommState: the scripted line's, refusing the toggle where the case says.
    bool Apply(const DCB& block)
    {
        if (block.fRtsControl == RTS_CONTROL_TOGGLE && !GetParam().driverTakesToggle) return false;
        return device_->SetCommState(block);
    }

    TScriptedLine line_{"/scripted/toggle"};
    std::unique_ptr<TSerialDevice> device_{line_.Open()};
};

TEST_P(DriverRtsToggleTest, OneOfDriverAndProgramSwitchesRts)
{
    const TToggleCase& c = GetParam();
    DCB asked;
    asked.BaudRate = 19200;
    asked.ByteSize = 8;
    asked.fRtsControl = c.asked;
    DCB before;
    before.fRtsControl = c.current;
    DCB current;
    ASSERT_TRUE(device_->SetCommState(before) && device_->GetCommState(current));
    ASSERT_TRUE(Apply(BlockToApply(asked, current.fRtsControl)));
    EXPECT_EQ(line_.State().fRtsControl, c.appliedFirst);
    EXPECT_FALSE(line_.Rts() && c.asked == RTS_CONTROL_TOGGLE) << "RTS rests low under RS-485";

    EXPECT_EQ(TakeDriverRtsToggle(asked, [this](const DCB& block) { return Apply(block); }), c.driversToggle);
    EXPECT_EQ(line_.State().fRtsControl, c.appliedLast);
    EXPECT_EQ(line_.Rts(), c.rtsRestsHigh);
    // The rest of the block is what was asked for, whichever way it went.
    EXPECT_EQ(line_.State().BaudRate, 19200u);
    EXPECT_EQ(line_.State().ByteSize, 8);
}

INSTANTIATE_TEST_SUITE_P(Rules, DriverRtsToggleTest, ::testing::ValuesIn(kToggleCases),
                         [](const ::testing::TestParamInfo<TToggleCase>& info) { return std::string(info.param.name); });

}  // namespace
