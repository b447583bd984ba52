#pragma once
// What orvane-comminfo does as the system has it: --watch, and the help that tells it.

// --watch: tells, one line each, the serial ports that come and go until the program is
// interrupted (Ctrl-C) or terminated. Returns the program's exit status.
int Watch();

// The usage line, and the help that follows it for --help.
extern const char kComminfoUsage[];
extern const char kComminfoHelp[];
