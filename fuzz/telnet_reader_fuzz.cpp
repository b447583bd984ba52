// The telnet/COM-PORT-OPTION reader on bytes from the network: never writes more data than it
// read, and gives the same data and commands however the bytes are cut into reads. The first
// byte picks the cut. The network names' reader gets the same bytes as a name: a name it takes
// has a host and a port from 1 to 65535.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/serial/net/NetName.h"
#include "platform/serial/net/TelnetCodec.h"

using namespace Serial::Net;

namespace {

struct TLog final : TTelnetSink {
    std::vector<std::uint8_t> events;
    void Received(const TTelnetEvent& e) override
    {
        events.insert(events.end(), {static_cast<std::uint8_t>(e.Kind), e.Verb, e.Option, static_cast<std::uint8_t>(e.Command),
                                     static_cast<std::uint8_t>(e.Value >> 24), static_cast<std::uint8_t>(e.Value >> 16),
                                     static_cast<std::uint8_t>(e.Value >> 8), static_cast<std::uint8_t>(e.Value)});
    }
};

// Reads the bytes in pieces of at most `piece` bytes (0: all at once).
void ReadAll(const std::uint8_t* in, std::size_t n, std::size_t piece, std::vector<std::uint8_t>& data, TLog& log)
{
    TTelnetReader reader;
    data.resize(n);
    std::size_t out = 0;
    for (std::size_t at = 0; at < n;) {
        const std::size_t take = piece == 0 ? n - at : std::min(piece, n - at);
        const std::size_t got = reader.Read(in + at, take, data.data() + out, log);
        if (got > take) std::abort();
        out += got;
        at += take;
    }
    data.resize(out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    if (size == 0) return 0;
    const std::size_t piece = bytes[0] % 7 + 1;
    std::vector<std::uint8_t> whole, cut;
    TLog wholeLog, cutLog;
    ReadAll(bytes + 1, size - 1, 0, whole, wholeLog);
    ReadAll(bytes + 1, size - 1, piece, cut, cutLog);
    if (whole != cut || wholeLog.events != cutLog.events) std::abort();

    TNetName name;
    std::string error;
    if (ParseNetName(std::string_view(reinterpret_cast<const char*>(bytes), size), name, error)) {
        if (name.Host.empty() || name.Port == 0 || !IsNetName(std::string_view(reinterpret_cast<const char*>(bytes), size)))
            std::abort();
    } else if (error.empty()) {
        std::abort();
    }
    return 0;
}
