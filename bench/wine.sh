#!/usr/bin/env bash
# The engine under Wine against the native build, in the same run: builds the native Release
# build (as bench/run.sh does) and the Windows build, then runs the Windows checks under Wine
# with port_pair_bench natively and under Wine on one pair of linked pseudo-terminals.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANE_BUILD_TESTS=OFF -DORVANE_BUILD_GUI=OFF >/dev/null
cmake --build build/bench -j 2 --target port_pair_bench kestrion-cli kestrion-slave
cmake --preset mingw >/dev/null
cmake --build --preset mingw -j 2
./tests/wine/run.sh build/mingw build/bench build/bench
