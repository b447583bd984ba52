/*
 * Runs one kind of cycle many times after a warm-up and takes the process figures before and
 * after: either an engine opened and closed on one pseudo-terminal pair, or a comm device
 * component made and destroyed under one owner.
 */
#include "bench/soak/Cycles.h"

#include <chrono>

#include "comm/OvCommDevice.h"
#include "tests/support/PtyPair.h"

using Vcl::TComponent;

namespace Soak {

namespace {

constexpr int kWarmUp = 20;

// The warm-up cycles count their failures but run before Before is taken, so what a first cycle
// sets up once is not seen as growth; After waits for the counts to come down to Before's.
template <class Cycle>
TCycleResult Measure(int cycles, Cycle cycle)
{
    TCycleResult result;
    for (int i = 0; i < kWarmUp; ++i) result.Failures += !cycle();
    result.Before = SettledFigures(TProcessFigures::Now());
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < cycles; ++i) result.Failures += !cycle();
    result.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.After = SettledFigures(result.Before);
    return result;
}

}  // namespace

TCycleResult RunOpenClose(int cycles)
{
    TestSupport::PtyPair pty;
    OrvaneComm32::TComm32 comm;
    comm.fSetPortName(Rtl::FromUtf8(pty.SlavePath()));
    // One engine and one pair serve every cycle; an open or close that raises counts as a failure
    // and the loop goes on.
    return Measure(cycles, [&] {
        try {
            comm.Open();
            comm.Close();
            return true;
        } catch (const OrvaneComm32::EComm32Error&) {
            return false;
        }
    });
}

TCycleResult RunCreateDestroy(int cycles)
{
    TComponent owner(nullptr);
    return Measure(cycles, [&] {
        delete new OrvaneComm32::TOvCommDevice(&owner);
        return true;
    });
}

}  // namespace Soak
