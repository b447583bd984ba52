#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test twice over: an AddressSanitizer +
# UndefinedBehaviorSanitizer build of everything (g++), whose programs then also run on Debian's
# kernel in an emulated machine (its 8250 UART and an FTDI USB adapter, tests/vm/run.sh), and a
# ThreadSanitizer build of the threaded tests, Qt's among them (clang++); then a short run of
# every fuzz target on its corpus; then the Windows build (mingw-w64) and its tests under Wine.
# Exits non-zero on any failure.
# The configurations are CMakePresets.json's asan, tsan, fuzz and mingw.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh

jobs=$(nproc)

cmake --preset asan
cmake --build build/asan -j "$jobs"
ctest --test-dir build/asan --output-on-failure -j "$jobs" --timeout 300 --no-tests=error
# The same build's programs on real kernel serial drivers, in an emulated machine.
./tests/vm/run.sh build/asan

# The GUI is built too, so that the Qt tests labelled threaded run here (offscreen).
cmake --preset tsan
cmake --build build/tsan -j "$jobs"
ctest --test-dir build/tsan --output-on-failure -j "$jobs" --timeout 300 --no-tests=error -L threaded

cmake --preset fuzz
cmake --build build/fuzz -j "$jobs"
./fuzz/run.sh build/fuzz 2000

cmake --preset mingw
cmake --build --preset mingw -j "$jobs"
./tests/wine/run.sh build/mingw build/asan
