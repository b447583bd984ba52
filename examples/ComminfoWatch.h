#pragma once
// orvane-comminfo --watch: tells, one line each, the serial ports that come and go until the
// program is interrupted (Ctrl-C) or terminated. Returns the program's exit status.
int Watch();
