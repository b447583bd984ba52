#!/usr/bin/env bash
# Runs every fuzz target on its corpus. Usage: fuzz/run.sh <fuzz build dir> [runs per target]
# With a run count (./test.sh passes a short one) each target stops after that many inputs;
# without one, each runs for FUZZ_SECONDS (default 60) and new inputs are kept in
# fuzz/corpus-work/<target>.
set -euo pipefail
build=$1
runs=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
for exe in "$build"/fuzz/fuzz_*; do
  name=${exe##*/fuzz_}
  corpus="$here/corpus/$name"
  if [ -n "$runs" ]; then
    log=$(mktemp)
    if ! "$exe" -runs="$runs" -seed=1 "$corpus" >"$log" 2>&1; then
      tail -n 60 "$log"; rm -f "$log"
      echo "fuzz target $name failed"; exit 1
    fi
    echo "$name: $(tail -n 1 "$log")"; rm -f "$log"
  else
    work="$here/corpus-work/$name"
    mkdir -p "$work"
    "$exe" -max_total_time="${FUZZ_SECONDS:-60}" -print_final_stats=1 "$work" "$corpus" 2>&1 | tail -n 12
  fi
done
