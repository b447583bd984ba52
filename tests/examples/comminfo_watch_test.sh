#!/usr/bin/env bash
# orvane-comminfo --watch over a fake machine: one line for a port that comes, one for the port
# when it goes, nothing else, and status 0 when it is terminated.
set -uo pipefail
comminfo=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/sys/class/tty" "$root/sys/devices/usb/ttyUSB1" "$root/dev"

fail() {
    echo "comminfo_watch_test: $*" >&2
    exit 1
}

coproc WATCH { ORVANECOMM_DEVICE_DIR="$root/dev" ORVANECOMM_SYSFS_ROOT="$root/sys" exec "$comminfo" --watch; }
pid=$WATCH_PID
exec 3<&"${WATCH[0]}"
# The next line the watch prints, into $line.
next_line() {
    IFS= read -r -t 20 line <&3 || fail "no line after: $1"
}

next_line "start"
[[ $line == Watching* ]] || fail "no start line: $line"
mkdir "$root/sys/class/tty/ttyUSB1"
ln -s "$root/sys/devices/usb/ttyUSB1" "$root/sys/class/tty/ttyUSB1/device"
: >"$root/dev/ttyUSB1"
next_line "the port came"
[[ $line == "added ttyUSB1 $root/dev/ttyUSB1" ]] || fail "unexpected: $line"
rm "$root/dev/ttyUSB1"
next_line "the port went"
[[ $line == "removed ttyUSB1" ]] || fail "unexpected: $line"
kill -TERM "$pid"
rest=$(cat <&3)
wait "$pid"
status=$?
[[ -z $rest ]] || fail "more lines: $rest"
[[ $status -eq 0 ]] || fail "status $status after SIGTERM"
echo "comminfo_watch_test: passed"
