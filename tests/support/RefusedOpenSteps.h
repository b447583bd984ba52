#pragma once
// The steps of an open that the scripted device can refuse, each with the code the engine raises
// for it: one table for the engine's tests and the component's.
#include "comm/TOrvaneComm32.h"
#include "tests/support/ScriptedDevice.h"

namespace TestSupport {

struct RefusedOpenStep {
    Serial::TScriptedLine::TStep Step;
    OrvaneComm32::TErrorCode Code;
};

inline constexpr RefusedOpenStep kRefusedOpenSteps[] = {
    {Serial::TScriptedLine::stSetCommMask, OrvaneComm32::ecSetCommMask},
    {Serial::TScriptedLine::stSetupComm, OrvaneComm32::ecSetupComm},
    {Serial::TScriptedLine::stSetCommState, OrvaneComm32::ecSetCommState},
};

}  // namespace TestSupport
