#!/usr/bin/env bash
# The main job, given the build directory: starts the kestrion-slave simulator on a
# pseudo-terminal pair mapped as COM1 through a device directory of its own, then Kestrion
# against it. Without a display ($DISPLAY and $WAYLAND_DISPLAY unset) it runs kestrion-cli
# against the simulator for a few requests instead, prints the exchange and ends. The simulator
# is stopped and the directory removed in every case.
set -euo pipefail
build=${1:-build/release}
slave=$build/tool/slave/kestrion-slave
cli=$build/tool/cli/kestrion-cli
kestrion=$build/tool/window/kestrion

dir=$(mktemp -d /tmp/kestrion.XXXXXX)
slave_pid=
cleanup() {
    if [ -n "$slave_pid" ]; then
        kill "$slave_pid" 2>/dev/null || true
        wait "$slave_pid" 2>/dev/null || true
    fi
    rm -rf "$dir"
}
trap cleanup EXIT

"$build/examples/orvane-comminfo"
echo

"$slave" --pty "$dir/COM1" --address 1 --verbose 2>"$dir/slave.log" &
slave_pid=$!
for _ in $(seq 50); do
    [ -e "$dir/COM1" ] && break
    kill -0 "$slave_pid" 2>/dev/null || { cat "$dir/slave.log" >&2; exit 1; }
    sleep 0.1
done
[ -e "$dir/COM1" ] || { echo "kestrion-slave made no COM1" >&2; exit 1; }
export ORVANECOMM_DEVICE_DIR=$dir
echo "kestrion-slave serves slave address 1 on COM1 ($dir/COM1)."

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x "$kestrion" ]; then
    echo "Kestrion opens on COM1 at 9600 baud: click 手动发送 (send) to read coils 0-7 of slave 1."
    "$kestrion"
    exit 0
fi

echo "No display: kestrion-cli sends a few requests to the simulator instead."
status=0
run() {
    echo
    echo "\$ kestrion-cli --port COM1 $*"
    "$cli" --port COM1 "$@" || status=1
}
run 01 01 00 00 00 08                 # read coils 0-7
run 01 03 00 00 00 04                 # read holding registers 0-3
run 01 06 00 05 12 34                 # write 0x1234 to holding register 5
run 01 03 00 05 00 01                 # read it back
run --count 3 --interval 200 01 04 00 00 00 02   # read input registers 0-1, three times
run 01 03 27 10 00 01                 # register 10000 does not exist: exception 02
echo
echo "What the simulator served:"
sed 's/^/  /' "$dir/slave.log"
exit $status
