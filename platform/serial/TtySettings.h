#pragma once
// The control block on a POSIX terminal: every line setting through termios2, so that any
// baud rate works (BOTHER where the rate has no Bxxx constant), always in raw mode.
#include "platform/rtl/Export.h"
#include "platform/serial/Dcb.h"

namespace Serial {

// Applies the line settings of dcb to the terminal fd in raw mode (no echo, no translation,
// software flow control only as the block asks). False when a value is out of range or the
// driver does not take it (it reads back different), leaving the settings as they were.
ORVANE_EXPORT bool ApplyTtySettings(int fd, const DCB& dcb);

// Puts the terminal in raw mode, keeping its line settings. False when fd is no terminal.
ORVANE_EXPORT bool MakeTtyRaw(int fd);

// The terminal's current line settings as a control block. False when fd is no terminal.
ORVANE_EXPORT bool ReadTtySettings(int fd, DCB& dcb);

}  // namespace Serial
