#!/usr/bin/env bash
# Soak and leak runs, by hand (not part of ./test.sh). Usage: scripts/soak.sh [small|full]
#   small (default): 64 MiB each way through engine and packet layer, 1,000 open/close and
#                    create/destroy cycles, Kestrion's automatic send for 60 s; some 5 minutes
#   full:            1 GiB each way (about an hour: the engine writes 512 bytes per
#                    millisecond), 10,000 cycles of each, the automatic send for 10 minutes
# A Release build gives the figures (build/soak); then the transfer and the cycles, shortened, go
# through the AddressSanitizer build (build/asan), whose leak checker reports anything not freed
# at exit. Kestrion's automatic send (every 1 ms) runs against kestrion-slave on a pseudo-terminal
# pair mapped as COM1. Every run is bounded by a time limit. Exits non-zero on a lost or damaged
# package, growth over the cycles, a leak, a failed automatic send or a run out of time.
set -euo pipefail
cd "$(dirname "$0")/.."
size=${1:-small}
case "$size" in
  small) mib=64 cycles=1000 seconds=60 ;;
  full) mib=1024 cycles=10000 seconds=600 ;;
  *) echo "usage: $0 [small|full]" >&2; exit 2 ;;
esac

cmake -S . -B build/soak -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANE_BUILD_TESTS=OFF -DORVANE_BUILD_GUI=ON >/dev/null
cmake --build build/soak -j 2 --target soak kestrion_soak kestrion-slave
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVANE_SANITIZE=address >/dev/null
cmake --build build/asan -j 2 --target soak

# $dir, the simulator stopped and $dir removed at exit, wait_for_file, fail.
source tests/peers/peer_lib.sh

echo "# Soak ($size), $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, kernel $(uname -r)"
echo "## Release"
timeout $((mib * 4 + 600)) build/soak/bench/soak transfer "$mib"
timeout 1800 build/soak/bench/soak cycles "$cycles"

# The simulator ends a request after 1 ms of silence, so that more of the requests sent every
# millisecond are taken one by one and answered.
build/soak/tool/slave/kestrion-slave --pty "$dir/COM1" --interval 1 2>"$dir/slave.log" &
pids+=($!)
wait_for_file "$dir/COM1" || { cat "$dir/slave.log"; fail "kestrion-slave made no COM1"; }
ORVANECOMM_DEVICE_DIR=$dir timeout $((seconds + 300)) build/soak/bench/kestrion_soak "$seconds" 1

echo "## AddressSanitizer + leak checker"
ASAN_OPTIONS=detect_leaks=1 timeout $((mib * 4 + 600)) build/asan/bench/soak transfer $((mib / 8))
ASAN_OPTIONS=detect_leaks=1 timeout 900 build/asan/bench/soak cycles $((cycles / 10))
