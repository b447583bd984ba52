#pragma once
// The simulator's map file: values the tables start from, one a line, "TABLE ADDRESS = VALUE"
// (coil 7 = 1, holding 100 = 1234), "#" starting a comment.
#include <istream>
#include <string>

#include "tool/slave/ModbusTables.h"

namespace Kestrion {

// Reads every line of in; when all are sound, sets their values in tables and returns an empty
// text. Otherwise the tables stay as they were and the result names the first bad line:
// "line 3: ...".
std::string LoadTableMap(std::istream& in, TModbusTables& tables);

// LoadTableMap on the file at path. A file that cannot be opened or read to its end (a folder,
// a file the user may not read) is a fault too: "PATH: cannot be read (REASON)"; a bad line is
// "PATH: line 3: ...".
std::string LoadTableMapFile(const std::string& path, TModbusTables& tables);

}  // namespace Kestrion
