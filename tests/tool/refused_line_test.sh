#!/usr/bin/env bash
# kestrion-cli and kestrion-slave on a line that does not take the settings asked for: each says
# which settings on stderr, exits with status 2 and sends nothing. A pseudo-terminal takes every
# setting, so the companions run with a stand-in line driver preloaded
# (tests/support/RefusingLineDriver.cpp): it refuses 250000 baud, makes 460800 of 500000 and
# drops mark and space parity. The line is kestrion-slave's own pseudo-terminal, linked as COM1.
#
# Usage: refused_line_test.sh KESTRION_SLAVE KESTRION_CLI REFUSING_LINE_DRIVER
set -uo pipefail
slave=$1
cli=$2
driver=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../peers/peer_lib.sh"

"$slave" --pty "$dir/COM1" 2>"$dir/far.log" &
pids+=($!)
wait_for_file "$dir/COM1" || { cat "$dir/far.log"; fail "kestrion-slave made no COM1"; }
export ORVANECOMM_DEVICE_DIR=$dir
export LC_ALL=C
# gcc's AddressSanitizer wants its runtime first among the libraries; the driver comes before it.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"

# with_driver COMMAND...: runs the command (bounded to 30 s) with the driver, stdout and stderr
# to files, and leaves its exit status in $status.
with_driver() {
    timeout 30 env LD_PRELOAD="$driver${LD_PRELOAD:+ $LD_PRELOAD}" "$@" >"$dir/stdout" 2>"$dir/stderr"
    status=$?
}

# expect RUN STATUS STDERR: the run ended with STATUS, wrote nothing on stdout and STDERR on stderr.
expect() {
    local run=$1 want_status=$2 want_err=$3
    if [ "$status" != "$want_status" ] || [ -s "$dir/stdout" ] || [ "$(cat "$dir/stderr")" != "$want_err" ]; then
        echo "--- status $status, expected $want_status; stdout:" >&2
        cat "$dir/stdout" >&2
        echo "--- stderr:" >&2
        cat "$dir/stderr" >&2
        echo "--- expected stderr:" >&2
        echo "$want_err" >&2
        fail "$run"
    fi
    echo "ok: $run"
}

engine='Serial port: "COM1" - Cannot set COM port parameters'
# options | the settings the message names
cases=(
    "--baud 250000|250000 baud 8N1"
    "--baud 500000|500000 baud 8N1"
    "--parity mark|9600 baud 8M1"
    "--parity space --stop-bits 2|9600 baud 8S2"
)
for c in "${cases[@]}"; do
    IFS='|' read -r options settings <<<"$c"
    # shellcheck disable=SC2086  # the options are words
    with_driver "$cli" --port COM1 --timeout 500 $options 01 03 00 00 00 01
    expect "kestrion-cli $options" 2 "$engine
the port does not take the line settings $settings"
    # shellcheck disable=SC2086
    with_driver "$slave" --device COM1 $options
    expect "kestrion-slave $options" 2 "kestrion-slave: $engine: the port does not take $settings"
done

# What the driver does take goes through: a request and its reply at 115200 baud 8E1.
with_driver "$cli" --port COM1 --timeout 2000 --baud 115200 --parity even 01 03 00 00 00 01
[ "$status" = 0 ] && grep -q '^RX:' "$dir/stdout" || { cat "$dir/stdout" "$dir/stderr" >&2; fail "kestrion-cli at 115200 baud 8E1"; }
echo "ok: kestrion-cli --baud 115200 --parity even"
# And the slave serves at 115200 baud 8E1 with the driver (it says so once it serves).
LD_PRELOAD="$driver${LD_PRELOAD:+ $LD_PRELOAD}" "$slave" --device COM1 --baud 115200 --parity even 2>"$dir/serving.log" &
serving=$!
pids+=("$serving")
for _ in $(seq 50); do
    grep -q 'Ctrl-C stops' "$dir/serving.log" && break
    kill -0 "$serving" 2>/dev/null || break
    sleep 0.1
done
grep -q 'slave 1 on COM1 at 115200 baud 8E1; Ctrl-C stops' "$dir/serving.log" || { cat "$dir/serving.log" >&2; fail "kestrion-slave at 115200 baud 8E1"; }
echo "ok: kestrion-slave --baud 115200 --parity even"
