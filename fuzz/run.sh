#!/usr/bin/env bash
# Runs every fuzz target on its corpus. Usage: fuzz/run.sh <fuzz build dir> [runs per target]
# With a run count (./test.sh passes a short one) each target stops after that many inputs and
# keeps nothing; without one, each runs for FUZZ_SECONDS (default 60) and new inputs are kept
# in fuzz/corpus-work/<target>. The seed corpus in fuzz/corpus/ is never written. A target with
# a dictionary (fuzz/<target>.dict) gets it. FUZZ_TARGETS (names, space-separated) picks some.
set -euo pipefail
build=$1
runs=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
for exe in "$build"/fuzz/fuzz_*; do
  name=${exe##*/fuzz_}
  if [ -n "${FUZZ_TARGETS:-}" ] && [[ " $FUZZ_TARGETS " != *" $name "* ]]; then continue; fi
  corpus="$here/corpus/$name"
  options=()
  if [ -f "$here/$name.dict" ]; then options+=("-dict=$here/$name.dict"); fi
  if [ -n "$runs" ]; then
    log=$(mktemp)
    scratch=$(mktemp -d)
    if ! "$exe" "${options[@]}" -runs="$runs" -seed=1 "$scratch" "$corpus" >"$log" 2>&1; then
      tail -n 60 "$log"
      rm -rf "$log" "$scratch"
      echo "fuzz target $name failed"
      exit 1
    fi
    echo "$name: $(grep -o 'cov: [0-9]*' "$log" | tail -n 1), $(tail -n 1 "$log")"
    rm -rf "$log" "$scratch"
  else
    work="$here/corpus-work/$name"
    mkdir -p "$work"
    "$exe" "${options[@]}" -max_total_time="${FUZZ_SECONDS:-60}" -print_final_stats=1 "$work" "$corpus" 2>&1 | tail -n 12
  fi
done
