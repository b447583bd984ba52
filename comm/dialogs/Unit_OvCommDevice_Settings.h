#pragma once
// The settings dialog of a comm device component: port, baud rate, parity, data bits, stop
// bits, flow control, rings before auto answer and the queue sizes. It shows the component's
// values, changes nothing until OK, checks every field on OK, writes the values back and opens
// the port again when it was open (or when asked to); a failing write-back puts every old
// value back and shows the engine's message.
//
// The dialogs library installs this dialog as the component's SettingsDialog when it is loaded.
#include <cstdint>

#include "comm/dialogs/MsgStrings.h"
#include "comm/OvCommDevice.h"
#include "comm/dialogs/SettingsChecks.h"
#include "platform/qt/ModalForm.h"
#include "platform/rtl/Export.h"
#include "ui_Unit_OvCommDevice_Settings.h"

namespace OrvaneComm32 {

class ORVANE_EXPORT TForm_OvCommDevice_Settings : public QtPlatform::TModalForm, public Ui::Form_OvCommDevice_Settings {
    Q_OBJECT
public:
    // Captions, list items and messages in the language of the calling thread.
    class TMsgStrings : public TMsgStringsOf<36> {
    public:
        TMsgStrings();
    };

    // Owner is the parent window (may be null); CommDevice must not be null. OpenOnOK: open the
    // port after OK even when it was closed.
    TForm_OvCommDevice_Settings(QWidget* Owner, TOvCustomCommDevice* CommDevice, bool OpenOnOK);

    void BnOKClick(QObject* Sender);
    void BnCancelClick(QObject* Sender);
    void BnDefaultClick(QObject* Sender);
    void BnAboutClick(QObject* Sender);

    // Enter in a field runs OK through the default button: this moves on to the next field
    // instead and returns true; from the last field or a button it returns false.
    bool MoveCtrlFocus();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TSettingsEntry Entry() const;
    QWidget* Control(TSettingsField field) const;
    void ShowError(const UnicodeString& text);
    void WriteBack(const TSettingsValues& values);
    void RestoreOldValues();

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
