#!/usr/bin/env bash
# The main job on a machine without a display, given the job's script and the build directory:
# it must end with status 0, show the reply to the read-back of register 5 and list what the
# simulator served.
set -uo pipefail
job=$1
build=$2
out=$(mktemp)
trap 'rm -f "$out"' EXIT

env -u DISPLAY -u WAYLAND_DISPLAY bash "$job" "$build" >"$out" 2>&1
status=$?
cat "$out"
fail() {
    echo "main_job_test: $*" >&2
    exit 1
}
[ "$status" -eq 0 ] || fail "the main job ended with status $status"
grep -q "^RX:01 03 02 12 34 B5 33 " "$out" || fail "no reply to the read-back of register 5"
grep -q "^What the simulator served:" "$out" || fail "no list of what the simulator served"
