// kestrion-slave on Windows: COM ports only, stopped by Ctrl-C (or Ctrl-Break).
#include "tool/slave/SlaveSystem.h"

#include <windows.h>

namespace Kestrion {

constexpr TSlaveSystemWords kSlaveSystemWords = {
    "Usage: kestrion-slave --port NAME [options]\n"
    "\n"
    "A Modbus RTU slave simulator. It serves one or more slave addresses over a serial port\n"
    "until it is stopped with Ctrl-C.\n",
    "",
    "--pty is not available on Windows: serve a COM port with --port NAME",
    "give --port NAME",
    "Exit status: 0 after Ctrl-C, 1 when the port cannot be set up, 2 for a usage error, a\n"
    "line setting the port refuses, or a map file that cannot be read or has a bad line.\n",
};

namespace {

Rtl::TEvent* stopRequest = nullptr;

// On a thread that the system starts for it.
BOOL WINAPI RequestStop(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    stopRequest->Set();
    return TRUE;
}

}  // namespace

void CatchStopRequests(Rtl::TEvent& stop)
{
    stopRequest = &stop;
    SetConsoleCtrlHandler(RequestStop, TRUE);
}

void AdmitStopRequests()
{
    // Nothing was held back: the handler runs on a thread of its own.
}

}  // namespace Kestrion
