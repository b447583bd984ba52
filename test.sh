#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test twice over: an AddressSanitizer +
# UndefinedBehaviorSanitizer build of everything (g++), and a ThreadSanitizer build of the
# threaded tests, Qt's among them (clang++); then a short run of every fuzz target on its corpus;
# then the Windows build (mingw-w64) and its tests under Wine. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh

jobs=$(nproc)

cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVANE_SANITIZE=address
cmake --build build/asan -j "$jobs"
ctest --test-dir build/asan --output-on-failure -j "$jobs" --timeout 300 --no-tests=error

# The GUI is built too, so that the Qt tests labelled threaded run here (offscreen).
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVANE_SANITIZE=thread \
  -DCMAKE_CXX_COMPILER=clang++ -DORVANE_BUILD_BENCH=OFF -DORVANE_BUILD_GUI=ON
cmake --build build/tsan -j "$jobs"
ctest --test-dir build/tsan --output-on-failure -j "$jobs" --timeout 300 --no-tests=error -L threaded

cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVANE_SANITIZE=address \
  -DCMAKE_CXX_COMPILER=clang++ -DORVANE_BUILD_FUZZ=ON -DORVANE_BUILD_TESTS=OFF -DORVANE_BUILD_BENCH=OFF -DORVANE_BUILD_GUI=OFF
cmake --build build/fuzz -j "$jobs"
./fuzz/run.sh build/fuzz 2000

cmake --preset mingw
cmake --build --preset mingw -j "$jobs"
./tests/wine/run.sh build/mingw
