// orvane-comminfo on Windows: no --watch (the port monitor waits on the kernel's directory
// notices of Linux and is not part of the Windows build), and the help that tells what the
// Windows build lists.
#include <cstdio>

#include "examples/ComminfoWatch.h"

const char kComminfoUsage[] = "usage: orvane-comminfo [--json]\n";
const char kComminfoHelp[] =
    "Lists the machine's serial ports in the library's order, and the engine's messages.\n"
    "  --json   the ports as JSON\n"
    "The ports are those the serial drivers register under\n"
    "HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP\\SERIALCOMM (COM1 to COM4 when none is); each\n"
    "is described by its name and device path (\\\\.\\COM<n>).\n";

int Watch()
{
    std::fprintf(stderr, "orvane-comminfo: --watch is not available on Windows\n");
    return 2;
}
