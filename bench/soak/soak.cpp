// Soak and leak runs (not part of the tests; scripts/soak.sh builds and runs them):
//   soak transfer [MiB]   packages both ways through engine and packet layer, every one checked
//   soak cycles [count]   engine open/close cycles and component create/destroy cycles, with the
//                         process's descriptors, threads and memory before and after
// Exits non-zero when a package was lost or damaged, or a cycle left something behind.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/soak/Cycles.h"
#include "bench/soak/Transfer.h"
#include "bench/CommandLine.h"

namespace {

// Heap growth over a whole cycle run that is still taken as noise (allocator bookkeeping).
constexpr std::size_t kHeapSlack = 64 * 1024;

int Transfer(std::uint64_t mib)
{
    const Soak::TTransferResult r = Soak::RunTransfer(mib);
    std::printf("transfer: %llu packages, %.1f MiB of payload each way in %.1f s (%.1f MiB/s each way), %llu faults\n",
                static_cast<unsigned long long>(r.Packages), static_cast<double>(r.Bytes) / (1 << 20), r.Seconds,
                static_cast<double>(r.Bytes) / (1 << 20) / r.Seconds, static_cast<unsigned long long>(r.Faults));
    return r.Faults == 0 ? 0 : 1;
}

int Report(const char* what, int cycles, const Soak::TCycleResult& r)
{
    const bool clean = r.Failures == 0 && Soak::NoGrowth(r.Before, r.After, kHeapSlack);
    std::printf("%s: %d cycles in %.1f s (%.2f ms each), %d failed; %s%s\n", what, cycles, r.Seconds, 1000 * r.Seconds / cycles, r.Failures,
                Soak::Compare(r.Before, r.After).c_str(), clean ? "" : "  GROWTH");
    return clean ? 0 : 1;
}

int Cycles(int cycles)
{
    int failed = Report("engine open/close", cycles, Soak::RunOpenClose(cycles));
    failed |= Report("component create/destroy", cycles, Soak::RunCreateDestroy(cycles));
    return failed;
}

}  // namespace

int main(int argc, char** argv)
{
    if (const int status = Bench::CheckCommandLine(argc, argv, "soak transfer [MIB] | soak cycles [COUNT]",
                                                   "Soak and leak runs: packages both ways through engine and packet layer (default 64 MiB),\n"
                                                   "or open/close and create/destroy cycles (default 1000), with what they leave behind.", {}, 2);
        status >= 0)
        return status;
    const std::string mode = argc > 1 ? argv[1] : "";
    try {
        if (mode == "transfer") return Transfer(argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 64);
        if (mode == "cycles") return Cycles(argc > 2 ? std::atoi(argv[2]) : 1000);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "soak %s: %s\n", mode.c_str(), e.what());
        return 2;
    }
    std::fprintf(stderr, "usage: soak transfer [MiB] | soak cycles [count]\n");
    return 2;
}
