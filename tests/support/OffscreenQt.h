#pragma once
// One QApplication for a test program, on the offscreen platform (no display needed), and
// answers for the message boxes and shell opens that the code under test asks for.
#include <vector>

#include "platform/qt/MessageDialogs.h"

namespace TestSupport {

using Rtl::UnicodeString;

// The arguments an application object of a test program is made with, after the offscreen
// platform has been chosen; for programs that make their own (Kestrion's TApplication).
struct QtArguments {
    int argc;
    char** argv;
};
QtArguments& OffscreenArguments();

// Creates the program's one QApplication on first use, from OffscreenArguments().
void EnsureOffscreenApplication();

// While alive, every message box is recorded and answered with IDOK at once, and every shell
// open is recorded and reported as done.
class RecordedDialogs {
public:
    RecordedDialogs();
    ~RecordedDialogs();
    RecordedDialogs(const RecordedDialogs&) = delete;
    RecordedDialogs& operator=(const RecordedDialogs&) = delete;

    std::vector<QtPlatform::TMessageBoxRequest> Boxes;
    std::vector<UnicodeString> Opened;
};

}  // namespace TestSupport
