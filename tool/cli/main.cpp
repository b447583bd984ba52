// kestrion-cli: Kestrion's request and reply exchange without a window. See CliUsage().
#include <cstdio>

#include "tool/common/VersionInfo.h"
#include "tool/cli/CliOptions.h"
#include "tool/cli/CliSession.h"
#include "tool/cli/StopSignal.h"

// Exit code 2 for a bad command line or an exception that escapes the run, 0 for help and version,
// otherwise whatever the session's Run returns.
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
        // The handlers are installed before the session exists, so a signal during its
        // construction or its run sets the event. The event is static, so it outlives the session.
        Rtl::TEvent& stop = CatchStopSignals();
        TCliSession session(*parse.Options, stdout, stderr);
        return session.Run(stop);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kestrion-cli: %s\n", e.what());
        return 2;
    }
}
