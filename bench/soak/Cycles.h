#pragma once
// Cycles that must leave nothing behind: an engine opened and closed on a pseudo-terminal pair,
// and comm device components made and destroyed, with the process's figures before and after.
#include "bench/soak/ProcessFigures.h"

namespace Soak {

struct TCycleResult {
    TProcessFigures Before;  // after a warm-up of a few cycles
    TProcessFigures After;   // once the threads of the last cycle have left
    double Seconds = 0;
    int Failures = 0;  // opens or closes that raised
};

TCycleResult RunOpenClose(int cycles);
TCycleResult RunCreateDestroy(int cycles);

}  // namespace Soak
