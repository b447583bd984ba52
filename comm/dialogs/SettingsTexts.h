#pragma once
// The settings dialog's captions, list items and messages, in the language of the thread that
// makes the object.
#include "comm/dialogs/MsgStrings.h"

namespace OrvaneComm32 {

class TSettingsMsgStrings : public TMsgStringsOf<36> {
public:
    TSettingsMsgStrings();
};

}  // namespace OrvaneComm32
