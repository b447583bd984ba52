#pragma once
// Packages both ways between two engines, each with its package layer, over a pseudo-terminal
// pair: one opens the pair's far end by its path, the other serves the near end through an
// attached device. Every package carries its sequence number and a CRC-16; each side checks
// that the packages come complete, in order and with nothing lost (the senders stay a window
// of packages ahead of their reader, so no queue overflows).
#include <cstdint>

namespace Soak {

struct TTransferResult {
    std::uint64_t Packages = 0;  // each way
    std::uint64_t Bytes = 0;     // payload bytes each way
    std::uint64_t Faults = 0;    // packages lost, out of order, of a wrong length or failing their CRC
    double Seconds = 0;
};

// Sends at least mib MiB of payload each way. Throws on a port that cannot be opened.
TTransferResult RunTransfer(std::uint64_t mib);

}  // namespace Soak
