#!/usr/bin/env bash
# kestrion-cli --scan on orvane-bus: kestrion-slave serving addresses 3 and 7 at 2400 baud and
# another serving 12 at 1200 (a member set to another rate than the writer's receives garbage,
# as a UART does). The scan at both rates (of 1-13, and of nine of them) finds exactly those,
# each at its own rate, whatever it asks with (read, 17 or 43: an exception still means a slave
# is there); Ctrl-C ends a long scan with the table so far; bad lines are refused. Bounded in
# time; stops every process it started.
#
# Usage: bus_scan_test.sh ORVANE_BUS KESTRION_SLAVE KESTRION_CLI
set -uo pipefail
bus=$1
slave=$2
cli=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/peer_lib.sh"

"$bus" --members 3 --link "$dir/bus" --baud 2400 2>"$dir/bus.log" &
pids+=($!)
wait_for_file "$dir/bus/3" || fail "orvane-bus made no members"
# Wide silences: a loaded machine can stall a program for tens of milliseconds.
"$slave" --port "$dir/bus/1" -a 3,7 --baud 2400 --interval 40 2>"$dir/slave1.log" &
pids+=($!)
"$slave" --port "$dir/bus/2" -a 12 --baud 1200 --interval 60 2>"$dir/slave2.log" &
pids+=($!)
wait_for_slave "$cli" "$dir/bus/3" "--baud 2400 07 03 00 00 00 01" || fail "the 2400 baud slave does not answer"
wait_for_slave "$cli" "$dir/bus/3" "--baud 1200 0C 03 00 00 00 01" || fail "the 1200 baud slave does not answer"

# The turnaround leaves a slave that a loaded machine stalls a quarter of a second: a reply later
# than the turnaround would come while the next address is asked, and collide with it.
for with in 3 17 43; do
    addresses=1-13 count=13
    [ "$with" = 3 ] || addresses=2-4,6-8,11-13 count=9
    timeout 120 "$cli" --port "$dir/bus/3" --scan --addresses $addresses --baud 1200,2400 --scan-with "$with" --turnaround 300 \
        >"$dir/table" 2>"$dir/scan.err"
    status=$?
    found=$(awk 'NR > 1 { print $1 "@" $2 }' "$dir/table" | sort | tr '\n' ' ')
    [ "$status" = 0 ] && [ "$found" = "12@1200 3@2400 7@2400 " ] ||
        { cat "$dir/table" "$dir/scan.err"; fail "--scan-with $with found '$found' (status $status)"; }
    grep -q "scanning $count addresses at 2 line settings" "$dir/scan.err" && ! grep -q $'\r' "$dir/scan.err" ||
        { cat "$dir/scan.err"; fail "the scan's forecast, or progress where stderr is no terminal"; }
    echo "ok: --scan-with $with finds 3 and 7 at 2400 baud, 12 at 1200"
done
grep -q '^      3  2400 baud 8N1 .* exception 01: illegal function$' "$dir/table" ||
    { cat "$dir/table"; fail "an exception is not shown as the answer"; }

# Ctrl-C during a scan of every address: the table so far.
timeout 120 "$cli" --port "$dir/bus/3" --scan --baud 2400 --turnaround 100 >"$dir/table" 2>"$dir/scan.err" &
run=$!
for _ in $(seq 100); do
    grep -q "07 03 00 00 00 01\|08 03" "$dir/bus.log" 2>/dev/null && break
    sleep 0.1
done
sleep 2
kill -INT "$run"
wait "$run"
status=$?
[ "$status" = 0 ] && grep -q "scan stopped" "$dir/scan.err" && grep -q '^      3  2400 baud 8N1' "$dir/table" ||
    { cat "$dir/table" "$dir/scan.err"; fail "Ctrl-C during a scan: status $status"; }
echo "ok: Ctrl-C ends a scan with the table so far"

# Refusals: one fault, status 2.
for args in "--scan 01 03" "--scan --addresses 0-3" "--scan --addresses 5-2" "--scan --scan-with 4" "--baud 9600,19200 01 03" \
    "--addresses 1-3 01 03" "--scan --baud 9600,x"; do
    timeout 10 "$cli" --port "$dir/bus/3" $args >"$dir/out" 2>"$dir/err"
    status=$?
    [ "$status" = 2 ] && [ ! -s "$dir/out" ] && head -1 "$dir/err" | grep -q '^kestrion-cli: ' ||
        { cat "$dir/out" "$dir/err"; fail "kestrion-cli $args: status $status"; }
done
echo "ok: bad scan lines are refused"
echo "bus scan test passed"
