#pragma once
// What kestrion-slave does by the system it is built for: the words of its help and command line
// that tell what it serves on, and how a run is stopped. SlaveSystem.cpp holds Linux's,
// win32/SlaveSystem.cpp Windows' (ports only: no pseudo-terminal, and Ctrl-C alone stops).
#include <string_view>

#include "platform/rtl/Event.h"

namespace Kestrion {

struct TSlaveSystemWords {
    std::string_view Intro;           // the help's usage line and opening paragraph
    std::string_view PtyHelp;         // --pty's help; empty where --pty is refused (left out of the help)
    std::string_view PtyRefusal;      // the fault of --pty where it is refused; empty where it serves
    std::string_view NothingToServe;  // the fault of a command line that names nothing or too much to serve
    std::string_view ExitStatus;      // the help's closing paragraph
};

extern const TSlaveSystemWords kSlaveSystemWords;

// From now on Ctrl-C (and on Linux SIGTERM) sets stop. On Linux the signals are held back from
// the calling thread until AdmitStopRequests, so the threads it starts meanwhile (the library's)
// inherit the block and only this thread ever takes them; Windows tells a handler of its own
// thread, and nothing is held back.
void CatchStopRequests(Rtl::TEvent& stop);
void AdmitStopRequests();

}  // namespace Kestrion
