// A program of a user's that includes <windows.h> before the library's headers: every installed
// header compiles after it, our names of the system's constants mean what the system's macros
// mean, and both spellings serve where the system's macros stand.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>

#include "comm/OvCommDevice.h"
#include "comm/PortDescription.h"
#include "comm/TOrvaneComm32.h"
#include "comm/TOrvaneCommPkg.h"
#include "platform/rtl/Closure.h"
#include "platform/rtl/Event.h"
#include "platform/rtl/SharedClosure.h"
#include "platform/rtl/TObject.h"
#include "platform/rtl/ThreadLocale.h"
#include "platform/rtl/UnicodeString.h"
#include "platform/serial/Dcb.h"
#include "platform/serial/SerialDevice.h"
#include "platform/vcl/FormText.h"
#include "platform/vcl/MessageQueue.h"
#include "platform/vcl/PropInfo.h"
#include "platform/vcl/TComponent.h"
#include "platform/vcl/TStringList.h"

namespace {

// One row: a printable name, our constant and the system's macro, all held as 32-bit unsigned
// values. Brace initialisation from a constant that does not fit, such as a negative one, is a
// narrowing error at compile time, so a row fails to build rather than compare.
struct TNameCase {
    const char* name;
    std::uint32_t ours;
    std::uint32_t systems;  // the system's macro
};

// Qualified, as a user names them after <windows.h>.
const TNameCase kNames[] = {
    {"EV_RXCHAR", Serial::evRxChar, EV_RXCHAR},
    {"EV_RXFLAG", Serial::evRxFlag, EV_RXFLAG},
    {"EV_TXEMPTY", Serial::evTxEmpty, EV_TXEMPTY},
    {"EV_CTS", Serial::evCts, EV_CTS},
    {"EV_DSR", Serial::evDsr, EV_DSR},
    {"EV_RLSD", Serial::evRlsd, EV_RLSD},
    {"EV_BREAK", Serial::evBreak, EV_BREAK},
    {"EV_ERR", Serial::evErr, EV_ERR},
    {"EV_RING", Serial::evRing, EV_RING},
    {"EV_PERR", Serial::evPErr, EV_PERR},
    {"EV_RX80FULL", Serial::evRx80Full, EV_RX80FULL},
    {"EV_RXCHAR (component)", OrvaneComm32::evRxChar, EV_RXCHAR},
    {"EV_TXEMPTY (component)", OrvaneComm32::evTxEmpty, EV_TXEMPTY},
    {"EV_RX80FULL (component)", OrvaneComm32::evRx80Full, EV_RX80FULL},
    {"MS_CTS_ON", OrvaneComm32::msCtsOn, MS_CTS_ON},
    {"MS_DSR_ON", Serial::msDsrOn, MS_DSR_ON},
    {"MS_RING_ON", Serial::msRingOn, MS_RING_ON},
    {"MS_RLSD_ON", Serial::msRlsdOn, MS_RLSD_ON},
    {"CE_RXOVER", Serial::ceRxOver, CE_RXOVER},
    {"CE_OVERRUN", Serial::ceOverrun, CE_OVERRUN},
    {"CE_RXPARITY", Serial::ceRxParity, CE_RXPARITY},
    {"CE_FRAME", Serial::ceFrame, CE_FRAME},
    {"CE_BREAK", Serial::ceBreak, CE_BREAK},
    {"PURGE_TXABORT", Serial::purgeTxAbort, PURGE_TXABORT},
    {"PURGE_RXABORT", Serial::purgeRxAbort, PURGE_RXABORT},
    {"PURGE_TXCLEAR", Serial::purgeTxClear, PURGE_TXCLEAR},
    {"PURGE_RXCLEAR", Serial::purgeRxClear, PURGE_RXCLEAR},
    {"SETXOFF", Serial::escSetXoff, SETXOFF},
    {"SETXON", Serial::escSetXon, SETXON},
    {"SETRTS", OrvaneComm32::escSetRts, SETRTS},
    {"CLRRTS", Serial::escClrRts, CLRRTS},
    {"SETDTR", Serial::escSetDtr, SETDTR},
    {"CLRDTR", Serial::escClrDtr, CLRDTR},
    {"SETBREAK", Serial::escSetBreak, SETBREAK},
    {"CLRBREAK", Serial::escClrBreak, CLRBREAK},
    {"NOPARITY", Serial::parNone, NOPARITY},
    {"ODDPARITY", Serial::parOdd, ODDPARITY},
    {"EVENPARITY", Serial::parEven, EVENPARITY},
    {"MARKPARITY", Serial::parMark, MARKPARITY},
    {"SPACEPARITY", Serial::parSpace, SPACEPARITY},
    {"ONESTOPBIT", Serial::stopOne, ONESTOPBIT},
    {"ONE5STOPBITS", Serial::stopOneAndHalf, ONE5STOPBITS},
    {"TWOSTOPBITS", Serial::stopTwo, TWOSTOPBITS},
    {"DTR_CONTROL_DISABLE", Serial::dtrDisable, DTR_CONTROL_DISABLE},
    {"DTR_CONTROL_ENABLE", Serial::dtrEnable, DTR_CONTROL_ENABLE},
    {"DTR_CONTROL_HANDSHAKE", Serial::dtrHandshake, DTR_CONTROL_HANDSHAKE},
    {"RTS_CONTROL_DISABLE", Serial::rtsDisable, RTS_CONTROL_DISABLE},
    {"RTS_CONTROL_ENABLE", Serial::rtsEnable, RTS_CONTROL_ENABLE},
    {"RTS_CONTROL_HANDSHAKE", Serial::rtsHandshake, RTS_CONTROL_HANDSHAKE},
    {"RTS_CONTROL_TOGGLE", Serial::rtsToggle, RTS_CONTROL_TOGGLE},
    {"WM_USER", Vcl::wmUser, WM_USER},
};

// Each row is checked with EXPECT_EQ rather than ASSERT_EQ, so one mismatch is reported and the
// loop goes on to the rest.
TEST(WindowsHeadersFirst, OurNamesMeanWhatTheSystemsMacrosMean)
{
    // The streamed name is the only label a failure gets, since the loop itself names no row.
    for (const TNameCase& c : kNames) EXPECT_EQ(c.ours, c.systems) << c.name;
}

// A user's code as it stood before our own names: the system's spellings unqualified, with the
// library's namespaces in use.
TEST(WindowsHeadersFirst, TheSystemsSpellingsServeUnqualified)
{
    using namespace OrvaneComm32;
    // A default-constructed component that is never opened: the calls below reach only property
    // setting and the closed-port path.
    OrvaneComm32::TComm32 comm;
    // EVENPARITY here is the system's macro, unqualified; it must convert to fSetParity's
    // parameter and read back as Serial::parEven.
    comm.fSetParity(EVENPARITY);
    EXPECT_EQ(comm.fGetParity(), Serial::parEven);
    // SETRTS, again the macro, must be accepted by EscapeCommFunction; the false result only shows
    // that a closed port sends nothing.
    EXPECT_FALSE(comm.EscapeCommFunction(SETRTS)) << "a closed port escapes nothing";
    // An event mask built from the macros in an int, as older user code builds it, must equal the
    // one built from the component's names: EV_RXCHAR 0x0001 with EV_TXEMPTY 0x0004 gives 0x0005
    // on both sides.
    const int notice = EV_RXCHAR | EV_TXEMPTY;
    EXPECT_EQ(notice, OrvaneComm32::evRxChar | OrvaneComm32::evTxEmpty);
}

}  // namespace
