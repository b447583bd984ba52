// kestrion-cli: Kestrion's request and reply exchange without a window. See CliUsage().
#include <atomic>
#include <csignal>
#include <cstdio>

#include "tool/common/VersionInfo.h"
#include "tool/cli/CliOptions.h"
#include "tool/cli/CliSession.h"

namespace {

// Set by SIGINT and SIGTERM: the run ends after the request under way, with its summary.
std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

void RequestStop(int)
{
    stopRequested.store(true);
}

// The C library's signal(): the handler stays installed (glibc gives BSD semantics), and
// Windows runs it for Ctrl-C on a thread of its own.
void CatchStopSignals()
{
    std::signal(SIGINT, RequestStop);
    std::signal(SIGTERM, RequestStop);
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace Kestrion;
    const TCliParse parse = ParseCliOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parse.Options) {
        std::fprintf(stderr, "kestrion-cli: %s\nTry 'kestrion-cli --help'.\n", parse.Error.c_str());
        return 2;
    }
    if (parse.Options->Help) {
        std::fputs(CliUsage().c_str(), stdout);
        return 0;
    }
    if (parse.Options->Version) {
        std::printf("kestrion-cli, the command-line companion of %s (%s), product version %s, file version %s\n", kProductName,
                    kFileDescription, kProductVersion, kFileVersion);
        return 0;
    }
    try {
        CatchStopSignals();
        TCliSession session(*parse.Options, stdout, stderr);
        return session.Run(stopRequested);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kestrion-cli: %s\n", e.what());
        return 2;
    }
}
