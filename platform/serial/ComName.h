#pragma once
// Port names of the form COM followed by a number, as the system the engine was written for
// names its serial ports. One reading of them serves the port numbers and the device paths.
#include <string_view>

namespace Serial {

// n for a name COM<n>: "COM" in any case, then a decimal number as the C library's wcstol
// reads one (white space and one sign before it), and nothing after it. 0 for every other
// name, for a number below 1 and for one past the range of an int.
int ComNumber(std::u16string_view name);

}  // namespace Serial
