#pragma once
// Kestrion's unit ModbusCommand: the main window TForm1, the tool's routines and the state they
// share. Everything here runs on the UI thread; the serial side goes through OvCommDevice1, whose
// package events the window's message pump delivers on that thread too.
#include <cstdint>
#include <memory>

#include "tool/common/ModbusFrame.h"
#include "comm/OvCommDevice.h"
#include "comm/PortMonitor.h"
#include "Vcl/Controls.h"
#include "Vcl/Forms.h"
#include "platform/vcl/PropInfo.h"
#include "ui_ModbusCommand.h"

using Rtl::TObject;
using Rtl::UnicodeString;

class TForm1 : public Vcl::TForm, public Ui::TForm1 {
public:
    // Loads the controls from the form resource, adds the machine's other serial ports to the
    // port list after COM01 to COM16, and makes Timer1 and OvCommDevice1 (from its saved
    // settings). FormCreate runs once the application has stored the window in Form1.
    TForm1();

    Vcl::TTimer* Timer1;
    OrvaneComm32::TOvCommDevice* OvCommDevice1;
    // Ends the wait for the reply to a send: runs out when no byte has come for the reply
    // time-out (see ReplyTimeoutMs).
    Vcl::TTimer* ReplyTimer;
    // Keeps the machine ports of the port list up to date as ports come and go (none when the
    // device directory cannot be watched).
    std::unique_ptr<OrvaneComm32::TCommPortMonitor> PortMonitor1;

    void FormCreate(TObject* Sender);
    // Keeps the settings for the next run.
    void FormClose(TObject* Sender);
    void Memo1Exit(TObject* Sender);
    void Memo1DblClick(TObject* Sender);
    void Memo3DblClick(TObject* Sender);
    void Edit1Change(TObject* Sender);
    void Label5Click(TObject* Sender);
    void Button1Click(TObject* Sender);
    void Button2Click(TObject* Sender);
    void Button3Click(TObject* Sender);
    void ComboBox1Change(TObject* Sender);
    void ComboBox2Change(TObject* Sender);
    void ComboBox3Change(TObject* Sender);
    void ComboBox4Change(TObject* Sender);
    void ComboBox5Change(TObject* Sender);
    void Timer1Timer(TObject* Sender);
    void OvCommDevice1Package(TObject* Sender, int NotifyType);
    // Bytes arriving while a reply is awaited restart its time-out.
    void OvCommDevice1CommNotify(TObject* Sender, int NotifyType);
    // No byte of a reply came in time: logs that the request went unanswered.
    void ReplyTimerTimer(TObject* Sender);
    // The port's device has gone: closes the port and stops the automatic send (as the port
    // button does), then tells the user once.
    void OvCommDevice1DeviceGone(TObject* Sender);

    // The handlers that OvCommDevice1's saved settings name.
    const Vcl::TMethodTable* MethodTable() const override { return &methods_; }

    // The frame of the last send, and whether its reply is still awaited (the automatic send
    // waits for it) and has begun to arrive.
    Kestrion::TBytes SentFrame;
    bool AwaitingReply = false;
    bool ReplyBegun = false;

private:
    Vcl::TMethodTable methods_;
};

extern TForm1* Form1;

// The saved settings of OvCommDevice1.
extern const char kOvCommDevice1Settings[];

// State shared by the routines.
extern Kestrion::TBytes CommandBytes;
extern std::uint16_t CrcValue;
extern UnicodeString LogLine;
extern std::uint32_t ReceivedCount;
extern std::uint32_t SendInterval;
extern std::int32_t ExpectedReplyLength;

using Kestrion::Crc16;

// Turns Memo1's text into the frame in CommandBytes and shows it in Memo2.
void BuildCommand();
// Opens the port with the list boxes' settings, or closes it and stops the automatic send.
void SetPortOpen(bool open);
// Settles ExpectedReplyLength from Edit2, writes the frame and logs it, and waits for its reply.
// A send that does not happen (Edit2 not a number, the frame refused) logs nothing and stops the
// automatic send before its one box.
void SendCommand();
// Reads one package and logs the replies it holds, one line each with its check (see
// Kestrion::SplitReplies), and an exception reply's reading after it.
void ReceiveReply();
// How long a reply may take to begin: the frame's time on the line at the port's rate, and a
// second.
int ReplyTimeoutMs(std::size_t frameLength, unsigned long baud);
// The interval rule: Edit1's text as the automatic send's period, 100 when it is empty or out of
// range.
void ApplySendInterval();
