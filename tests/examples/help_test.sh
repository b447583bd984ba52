#!/usr/bin/env bash
# Every program given answers --help (its usage on stdout, status 0) and an unknown option (the
# fault, or the usage, on stderr, status 2) at once: without a display (none is set), without opening a port
# (the device directory is an empty folder, so a port named after the option would not open
# and say so) and without starting a run (each must end within 10 s).
#
# Usage: help_test.sh PROGRAM...
set -uo pipefail
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failed=0
for program in "$@"; do
    name=$(basename "$program")
    for arg in --help --no-such-option; do
        env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ORVANECOMM_DEVICE_DIR="$dir" \
            timeout 10 "$program" "$arg" >"$dir/out" 2>"$dir/err"
        status=$?
        if [ "$arg" = --help ]; then
            want=0 told="$dir/out" quiet="$dir/err" text="usage: *$name"
        else
            want=2 told="$dir/err" quiet="$dir/out" text="usage: *$name\|$arg"
        fi
        if [ "$status" != "$want" ] || ! grep -qi -- "$text" "$told" || [ -s "$quiet" ]; then
            echo "FAILED: $name $arg: status $status, expected $want; stdout:" >&2
            cat "$dir/out" >&2
            echo "--- stderr:" >&2
            cat "$dir/err" >&2
            failed=1
        else
            echo "ok: $name $arg"
        fi
    done
done
exit $failed
