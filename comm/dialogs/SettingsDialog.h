#pragma once
// The settings dialog's behaviour apart from its controls, which it reaches through a
// TSettingsView: it shows the component's values, changes nothing until OK, checks every field
// on OK, writes the values back and opens the port again when it was open (or when asked to); a
// failing write-back puts every old value back and shows the engine's message.
#include <cstdint>

#include "comm/OvCommDevice.h"
#include "comm/dialogs/SettingsView.h"

namespace OrvaneComm32 {

class TSettingsDialog {
public:
    // Notes the component's values; CommDevice must not be null and outlive this object. View
    // is used from Show on. OpenOnOK: open the port after OK even when it was closed.
    TSettingsDialog(TSettingsView& View, TOvCustomCommDevice* CommDevice, bool OpenOnOK);

    // Fills the view: captions, lists, the buttons (at run time only OK and Cancel, 60 pixels
    // either side of the centre) and the component's values.
    void Show();

    // Enter in a field runs OK through the default button: this moves on to the next field
    // instead and returns true; from the last field or a button it returns false.
    bool MoveCtrlFocus();

    void OK();
    void Cancel();
    // The values of a new component, the port left as it is.
    void Default();
    void About();

private:
    void ShowValues();
    TSettingsEntry Entry() const;
    void WriteBack(const TSettingsValues& values);
    void RestoreOldValues();

    TSettingsView& View;
    TOvCustomCommDevice* CommDevice;  // not owned
    bool WasActive;
    bool OpenOnOK;
    UnicodeString OldPortName;
    int OldByteSize;
    int OldAutoAnswer;
    std::int32_t OldInBufSize;
    std::int32_t OldOutBufSize;
    std::uint32_t OldBaud;
    TOvCustomCommDevice::TParity OldParity;
    TOvCustomCommDevice::TStopBits OldStopBits;
    TOvCustomCommDevice::TFlowControl OldFlowControl;
};

}  // namespace OrvaneComm32
