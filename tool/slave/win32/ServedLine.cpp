// On Windows the server serves a COM port; the command line refuses --pty.
#include "tool/slave/ServedLine.h"

namespace Kestrion {

std::unique_ptr<TServedLine> OpenServedLine(const TSlaveOptions& options, const std::string& served, TSlaveServer& server)
{
    return OpenServedPort(options, served, server);
}

}  // namespace Kestrion
