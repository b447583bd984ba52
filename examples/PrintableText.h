#pragma once
// What the machine says of a port (sysfs strings, file names) is written by whoever made the
// adapter or the link; on a terminal it is shown so that it cannot move the cursor, clear the
// screen or retitle the window.
#include <string>

// The text with every control character written as an escape: \e, \a, \b, \t, \n, \r, \\ and
// \xNN for the other C0 bytes and DEL, \u0080 to \u009f for the C1 controls, and \xNN for a
// byte that is not part of a well-formed UTF-8 character; everything else as it is.
std::string PrintableText(const std::string& text);
