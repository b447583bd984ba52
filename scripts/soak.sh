#!/usr/bin/env bash
# Soak and leak runs, by hand (not part of ./test.sh). Usage: scripts/soak.sh [small|full]
#   small (default): 64 MiB each way through engine and packet layer, 1,000 open/close and
#                    create/destroy cycles; a few minutes
#   full:            1 GiB each way, 10,000 cycles of each
# A Release build gives the figures (build/soak); then the same runs, shortened, go through the
# AddressSanitizer build (build/asan), whose leak checker reports anything not freed at exit.
# Every run is bounded by a time limit. Exits non-zero on a lost or damaged package, growth
# over the cycles, a leak or a run out of time.
set -euo pipefail
cd "$(dirname "$0")/.."
size=${1:-small}
case "$size" in
  small) mib=64 cycles=1000 ;;
  full) mib=1024 cycles=10000 ;;
  *) echo "usage: $0 [small|full]" >&2; exit 2 ;;
esac

cmake -S . -B build/soak -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANE_BUILD_TESTS=OFF -DORVANE_BUILD_GUI=OFF >/dev/null
cmake --build build/soak -j 2 --target soak
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVANE_SANITIZE=address >/dev/null
cmake --build build/asan -j 2 --target soak

echo "# Soak ($size), $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, kernel $(uname -r)"
echo "## Release"
timeout 1800 build/soak/bench/soak transfer "$mib"
timeout 1800 build/soak/bench/soak cycles "$cycles"
echo "## AddressSanitizer + leak checker"
ASAN_OPTIONS=detect_leaks=1 timeout 900 build/asan/bench/soak transfer $((mib / 8))
ASAN_OPTIONS=detect_leaks=1 timeout 900 build/asan/bench/soak cycles $((cycles / 10))
