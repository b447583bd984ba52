#pragma once
// The settings dialog's field checks, apart from the form: what the fields hold goes in, the
// values to write back or the first failing field with its message come out.
#include <optional>

#include "platform/rtl/UnicodeString.h"

namespace OrvaneComm32 {

using Rtl::UnicodeString;

// What the dialog's fields hold: item indexes of the drop-down lists (-1 for none) and texts.
struct TSettingsEntry {
    int PortIndex = -1;
    UnicodeString PortText;  // the selected item's text
    UnicodeString BaudText;
    int ByteSizeIndex = -1;  // items "5" to "8"
    int ParityIndex = -1;    // items in TParity order
    int StopBitsIndex = -1;  // items "1", "1.5", "2"
    int FlowIndex = -1;      // None, RTS/CTS, Xon/Xoff, RTS/CTS & Xon/Xoff
    UnicodeString AutoAnswerText;
    UnicodeString InBufSizeText;
    UnicodeString OutBufSizeText;
};

// The values the checks let through.
struct TSettingsValues {
    UnicodeString PortName;
    unsigned long Baud = 0;
    int ByteSize = 0;
    int Parity = 0;     // TParity value
    int StopBits = 0;   // TStopBits value
    int FlowIndex = 0;  // item index; the dialog maps it to TFlowControl
    int AutoAnswer = 0;
    long InBufSize = 0;
    long OutBufSize = 0;
};

// The fields in the order they are checked.
enum class TSettingsField { Port, Baud, ByteSize, Parity, StopBits, FlowControl, AutoAnswer, InBufSize, OutBufSize };

struct TSettingsFailure {
    TSettingsField Field;  // the control to focus
    int Message;           // index into the dialog's text table
};

// The smallest input and output queue the dialog accepts.
constexpr long MinQueueSize = 4096;

// Runs the nine checks in field order and returns the first failure; when all pass, fills
// `values` and returns nothing.
std::optional<TSettingsFailure> CheckSettings(const TSettingsEntry& entry, TSettingsValues& values);

// The baud box's number: the leading decimal number of the trimmed text (optional sign, then
// digits up to the first other character; 0 when there are none), as a 32-bit integer held
// unsigned. "19200 bps" gives 19200, "fast" gives 0, "-1" gives 4294967295.
unsigned long LeadingBaud(const UnicodeString& text);

}  // namespace OrvaneComm32
