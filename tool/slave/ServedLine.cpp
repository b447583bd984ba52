// On Linux the server serves a port, or the near end of a pseudo-terminal it makes.
#include <cstdio>

#include "tool/common/PtyLink.h"
#include "tool/slave/PtyMasterDevice.h"
#include "tool/slave/ServedLine.h"

namespace Kestrion {

namespace {

class TServedPty final : public TServedLine {
public:
    explicit TServedPty(const std::string& linkPath) : Pty(linkPath), Device(Pty) {}

    TPtyLink Pty;
    TPtyMasterDevice Device;
};

}  // namespace

std::unique_ptr<TServedLine> OpenServedLine(const TSlaveOptions& options, const std::string& served, TSlaveServer& server)
{
    if (options.PtyLink.empty()) return OpenServedPort(options, served, server);
    auto pty = std::make_unique<TServedPty>(options.PtyLink);
    server.Open(pty->Device);
    std::fprintf(stderr, "kestrion-slave: %s on %s (%s); Ctrl-C stops\n", served.c_str(), pty->Pty.LinkPath().c_str(),
                 pty->Pty.FarEnd().c_str());
    return pty;
}

}  // namespace Kestrion
