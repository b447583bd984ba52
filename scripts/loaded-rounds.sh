#!/usr/bin/env bash
# The suite under load: a busy loop holds one core at normal priority while each round runs the
# AddressSanitizer suite, then the ThreadSanitizer threaded tests, from the builds ./test.sh
# made. One line per round on stdout (and in OUT/summary); each round's logs in OUT. Ends with
# the longest run of clean rounds in a row.
#
# Usage: scripts/loaded-rounds.sh [ROUNDS (default 20)] [OUT (default build/loaded-rounds)]
set -uo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-20}
out=${2:-build/loaded-rounds}
for build in build/asan build/tsan; do
    [ -f "$build/CTestTestfile.cmake" ] || { echo "loaded-rounds: no $build: run ./test.sh first" >&2; exit 2; }
done
mkdir -p "$out"
: >"$out/summary"
( while :; do :; done ) &
busy=$!
trap 'kill $busy 2>/dev/null' EXIT
streak=0 best=0
echo "code $(git log --oneline -1 2>/dev/null)" | tee -a "$out/summary"
for round in $(seq 1 "$rounds"); do
    start=$(date +%s)
    ctest --test-dir build/asan -j2 --timeout 300 --no-tests=error --output-on-failure >"$out/asan-$round.log" 2>&1
    asan=$?
    middle=$(date +%s)
    ctest --test-dir build/tsan -j2 --timeout 300 --no-tests=error --output-on-failure -L threaded >"$out/tsan-$round.log" 2>&1
    tsan=$?
    end=$(date +%s)
    failed=$(grep -h '(Failed)\|(Timeout)' "$out/asan-$round.log" "$out/tsan-$round.log" | sed 's/^[[:space:]]*[0-9]* - //' | tr '\n' ' ')
    if [ "$asan" = 0 ] && [ "$tsan" = 0 ]; then
        streak=$((streak + 1))
        [ "$streak" -gt "$best" ] && best=$streak
    else
        streak=0
    fi
    echo "round $round: asan $asan ($((middle - start)) s), tsan $tsan ($((end - middle)) s), load $(cut -d' ' -f1 /proc/loadavg)${failed:+, failed: $failed}" |
        tee -a "$out/summary"
done
echo "longest run of clean rounds: $best of $rounds" | tee -a "$out/summary"
[ "$best" = "$rounds" ]
