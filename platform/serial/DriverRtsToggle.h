#pragma once
// RS-485 direction control on a driver whose only RS-485 mode is the control block's own RTS
// toggle, as Windows' serial drivers have it. The DCB's documentation: "RTS_CONTROL_TOGGLE:
// Specifies that the RTS line will be high if bytes are available for transmission. After all
// buffered bytes have been sent, the RTS line will be low." A driver may refuse that value
// (SetCommState fails) or take it, and while it toggles RTS it owns the line: it refuses
// EscapeCommFunction(SETRTS/CLRRTS) and has no delays of its own to be given.
//
// So the device applies a block that asks for the toggle with RTS resting low (unless the
// driver toggles already), and asks the driver for the toggle only when it is asked for the
// driver's RS-485 mode (SetRs485). A
// driver that refuses then leaves the port open and low, for the engine's own switching; a
// driver that takes it switches alone, the engine's switching never running beside it.
#include "platform/serial/Dcb.h"

namespace Serial {

// The block applied for `asked`: RTS_CONTROL_TOGGLE held back as RTS_CONTROL_DISABLE (RTS
// rests low); any other block as it is.
inline DCB WithRtsResting(const DCB& asked)
{
    DCB block = asked;
    if (block.fRtsControl == RTS_CONTROL_TOGGLE) block.fRtsControl = RTS_CONTROL_DISABLE;
    return block;
}

// The block applied for `asked` on a driver whose RTS control is `current`: the toggle held
// back (WithRtsResting) unless the driver toggles already, as when a device's own settings are
// applied again (an attached handle's).
inline DCB BlockToApply(const DCB& asked, unsigned current)
{
    return current == RTS_CONTROL_TOGGLE ? asked : WithRtsResting(asked);
}

// Asks the driver, through apply (the driver's SetCommState), for its RTS toggle on the block
// last asked for: true when it takes it. When it refuses, the block applied before
// (WithRtsResting(asked)) is applied again and the result is false.
template <typename Apply>
bool TakeDriverRtsToggle(const DCB& asked, Apply apply)
{
    DCB toggled = asked;
    toggled.fRtsControl = RTS_CONTROL_TOGGLE;
    if (apply(toggled)) return true;
    apply(WithRtsResting(asked));
    return false;
}

}  // namespace Serial
