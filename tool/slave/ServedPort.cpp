/*
 * Opens the server on the port that options.Device names, with options.Line, and says so on
 * stderr. It hands back an empty TServedLine.
 */
#include <cstdio>

#include "tool/slave/ServedLine.h"

namespace Kestrion {

std::unique_ptr<TServedLine> OpenServedPort(const TSlaveOptions& options, const std::string& served, TSlaveServer& server)
{
    try {
        server.Open(Rtl::FromUtf8(options.Device), options.Line);
    } catch (const OrvaneComm32::EComm32Error& e) {
        // Only a refused line setting becomes a null return; any other engine error goes on to the
        // caller.
        if (e.ErrorCode != OrvaneComm32::ecSetCommState) throw;
        std::fprintf(stderr, "kestrion-slave: %s: the port does not take %s\n", Rtl::ToUtf8(e.Message).c_str(),
                     LineText(options.Line).c_str());
        return nullptr;
    }
    // Printed only when LowLatencyNote has something to say.
    if (const UnicodeString& note = server.LowLatencyNote(); !note.empty())
        std::fprintf(stderr, "kestrion-slave: %s\n", Rtl::ToUtf8(note).c_str());
    std::fprintf(stderr, "kestrion-slave: %s on %s at %s; Ctrl-C stops\n", served.c_str(), options.Device.c_str(),
                 LineText(options.Line).c_str());
    return std::make_unique<TServedLine>();
}

}  // namespace Kestrion
