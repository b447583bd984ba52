#!/usr/bin/env bash
# orvane-comminfo --watch over a fake machine: one line for a port that comes, one when udev's
# by-id link for it comes a moment later, one for the port when it goes, nothing else, control
# characters from the adapter shown escaped, and status 0 when it is terminated.
set -uo pipefail
comminfo=$1
root=$(mktemp -d)
trap '[ -n "${pid:-}" ] && kill "$pid" 2>/dev/null; rm -rf "$root"' EXIT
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
echo 0403 >"$root/sys/devices/usb/ttyUSB1/idVendor"
printf 'FT232R\033[2J\n' >"$root/sys/devices/usb/ttyUSB1/product"
: >"$root/dev/ttyUSB1"
next_line "the port came"
[[ $line == "added ttyUSB1 $root/dev/ttyUSB1 0403: FT232R\\e[2J" ]] || fail "unexpected: $line"
mkdir -p "$root/dev/serial/by-id"
ln -s ../../ttyUSB1 "$root/dev/serial/by-id/usb-FT232R-if00"
next_line "the by-id link came"
[[ $line == "changed ttyUSB1 $root/dev/ttyUSB1 0403: FT232R\\e[2J by-id $root/dev/serial/by-id/usb-FT232R-if00" ]] ||
    fail "unexpected: $line"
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
