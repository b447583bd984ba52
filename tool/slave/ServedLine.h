#pragma once
// What kestrion-slave serves on: the port that --port names, or on Linux the pseudo-terminal
// that --pty makes. ServedLine.cpp holds Linux's choice, win32/ServedLine.cpp Windows' (ports
// only: --pty is refused as the command line is read); ServedPort.cpp opens a port on both.
#include <memory>
#include <string>

#include "tool/slave/SlaveOptions.h"
#include "tool/slave/SlaveServer.h"

namespace Kestrion {

// What the server was opened on, kept while it serves: a pseudo-terminal and its device; a
// port holds nothing of its own.
class TServedLine {
public:
    virtual ~TServedLine() = default;
};

// Opens server on what the options name and says on stderr that `served` ("slave 17") is served
// there. Null when the port refuses the line settings (said on stderr). Raises what opening
// raises (the engine's EComm32Error, std::runtime_error for a pseudo-terminal).
std::unique_ptr<TServedLine> OpenServedLine(const TSlaveOptions& options, const std::string& served, TSlaveServer& server);

// OpenServedLine for the port that --port names.
std::unique_ptr<TServedLine> OpenServedPort(const TSlaveOptions& options, const std::string& served, TSlaveServer& server);

}  // namespace Kestrion
