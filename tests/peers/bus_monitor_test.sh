#!/usr/bin/env bash
# The bus seen whole, on orvane-bus at 2400 8N1: a libmodbus slave (address 1) and two
# kestrion-slaves (2 and 3), kestrion-cli and mbpoll as masters, and kestrion-monitor on a member
# of its own. The monitor's JSON lists every exchange the masters logged, with the same values;
# a slave stopped mid-run shows as requests without replies; two masters at once collide and
# show as such; on a second, noisy bus the noise shows as check failures. Last, the monitor's
# CSV holds a row per event and its summary the slaves, and its refusals. Bounded in time; stops
# every process it started.
#
# Usage: bus_monitor_test.sh ORVANE_BUS KESTRION_SLAVE KESTRION_CLI KESTRION_MONITOR LIBMODBUS_SLAVE
set -uo pipefail
bus=$1
slave=$2
cli=$3
monitor=$4
modbus_slave=$5
here=$(cd "$(dirname "$0")" && pwd)
source "$here/peer_lib.sh"

# json_after MARK FILE: the monitor's objects after the first MARK lines.
json_after() {
    tail -n +"$(($1 + 1))" "$2"
}

"$bus" --members 6 --link "$dir/bus" --baud 2400 --verbose 2>"$dir/bus.log" &
pids+=($!)
wait_for_file "$dir/bus/6" || fail "orvane-bus made no members"
"$modbus_slave" "$dir/bus/1" 2400 N 1 2>"$dir/libmodbus.log" &
pids+=($!)
"$slave" --port "$dir/bus/2" -a 2 --baud 2400 --interval 40 --verbose 2>"$dir/slave2.log" &
pids+=($!)
"$slave" --port "$dir/bus/3" -a 3 --baud 2400 --interval 40 2>"$dir/slave3.log" &
slave3=$!
pids+=($slave3)
# Every program sets the bus's rate: the bus garbles what a member at another rate receives.
# A loaded machine can stall the bus, the slaves or the monitor for tens of milliseconds, which
# would part a frame by a silence that the line never had: the slaves' silence and the monitor's
# tolerance are wide (the length rules and check codes part the frames that then come together).
# The monitor's time-out is below the masters', so that a request without reply is settled
# before the same master asks again.
"$monitor" --port "$dir/bus/6" --baud 2400 --json --timeout 1500 --tolerance 25 --csv "$dir/monitor.csv" >"$dir/monitor.json" 2>"$dir/monitor.err" &
monitor_pid=$!
pids+=($monitor_pid)
for request in "01 03 00 00 00 01" "02 03 00 00 00 01" "03 03 00 00 00 01"; do
    wait_for_slave "$cli" "$dir/bus/4" "--baud 2400 $request" || fail "no slave answers $request on the bus"
done
grep -q "listening on $dir/bus/6" "$dir/monitor.err" || { cat "$dir/monitor.err"; fail "the monitor did not start"; }
sleep 0.5
mark=$(wc -l <"$dir/monitor.json")

# 1. Every exchange the masters logged, with its values, and no other.
: >"$dir/logged"
for request in "02 03 00 00 00 03" "03 01 00 00 00 08" "03 03 27 10 00 01" "01 04 00 00 00 02" "02 06 00 14 12 34"; do
    timeout 30 "$cli" --port "$dir/bus/4" --baud 2400 --timeout 2000 --decode --count 2 --interval 50 $request >>"$dir/logged" 2>>"$dir/cli.err"
    [ $? -le 3 ] || { cat "$dir/cli.err"; tail -20 "$dir/bus.log"; fail "kestrion-cli $request"; }
done
# mbpoll's exchanges, each logged as kestrion-cli logs them when its reply came.
polled=0
for _ in 1 2 3; do
    timeout 10 mbpoll -m rtu -b 2400 -P none -o 2 -a 2 -t 4 -0 -r 10 -c 2 -1 "$dir/bus/5" >"$dir/mbpoll" 2>&1 || continue
    grep -q '^\[10\]:[[:space:]]*10$' "$dir/mbpoll" || { cat "$dir/mbpoll"; fail "mbpoll read no 10 at 10"; }
    printf 'TX:%s\nRX:-\n   10=10 (0x000A) 11=11 (0x000B)\n' "$(frame 02 03 00 0A 00 02)" >>"$dir/logged"
    polled=$((polled + 1))
done
[ "$polled" -ge 1 ] || { cat "$dir/mbpoll"; tail -n 20 "$dir/bus.log"; fail "mbpoll on the bus"; }
sleep 0.5
json_after "$mark" "$dir/monitor.json" >"$dir/phase1.json"
/usr/bin/python3 - "$dir/logged" "$dir/phase1.json" <<'PY' || { tail -n 40 "$dir/bus.log" "$dir/slave2.log"; fail "the monitor's exchanges are not the masters'"; }
import json, sys
lines = open(sys.argv[1]).read().splitlines() + [""]
# The exchanges the masters logged: a TX line with its RX line and its reading. (A slave that a
# loaded machine stalls may miss a request; the master logs no exchange then, nor the monitor.)
logged = [(line[3:].strip(), lines[i + 2].strip()) for i, line in enumerate(lines)
          if line.startswith("TX:") and lines[i + 1].startswith("RX:")]
events = [json.loads(l) for l in open(sys.argv[2])]
seen = [(e["request"], e.get("values", "")) for e in events if e["kind"] == "exchange" and "check failed" not in e["flags"]]
others = [e for e in events if set(e["flags"]) & {"wrong address", "two masters"}]
if seen != logged or others or len(logged) < 8:
    print("logged by the masters:", *logged, sep="\n  ")
    print("seen by the monitor:", *events, sep="\n  ")
    sys.exit(1)
print("ok: the monitor saw the %d exchanges the masters logged, with their values" % len(logged))
PY

# 2. A slave stopped mid-run: its requests go unanswered.
kill "$slave3"
wait "$slave3" 2>/dev/null
mark=$(wc -l <"$dir/monitor.json")
timeout 30 "$cli" --port "$dir/bus/4" --baud 2400 --timeout 2000 --count 3 03 03 00 00 00 01 >/dev/null 2>"$dir/cli.err"
grep -q "no reply 3" "$dir/cli.err" || { cat "$dir/cli.err"; fail "kestrion-cli got replies from a stopped slave"; }
sleep 0.5
noreply=$(json_after "$mark" "$dir/monitor.json" | grep -c '"kind":"no reply","address":3,')
[ "$noreply" = 3 ] || { json_after "$mark" "$dir/monitor.json"; fail "the monitor saw $noreply requests without reply, not 3"; }
echo "ok: the stopped slave's 3 requests show without replies"

# 3. Two masters at once: their frames collide on the line and arrive garbled. Then two
# masters taking turns badly: one asks while the other still waits for its reply (from the
# stopped slave).
mark=$(wc -l <"$dir/monitor.json")
# Two masters at the same moment (kestrion-cli waits for a silence before it sends, so two of
# them seldom start together): one write on each of two members.
/usr/bin/python3 - "$dir/bus/4" "$dir/bus/5" "$(frame 02 03 00 00 00 04)" "$(frame 01 03 00 00 00 04)" <<'PY'
import os, sys, termios
fds = [os.open(path, os.O_RDWR | os.O_NOCTTY) for path in sys.argv[1:3]]
for fd in fds:
    settings = termios.tcgetattr(fd)
    settings[4] = settings[5] = termios.B2400
    termios.tcsetattr(fd, termios.TCSANOW, settings)
for fd, text in zip(fds, sys.argv[3:5]):
    os.write(fd, bytes.fromhex(text))
PY
sleep 0.5
json_after "$mark" "$dir/monitor.json" >"$dir/phase3.json"
collided=$(grep -c '"kind":"check failed"\|"flags":\[[^]]*"check failed"' "$dir/phase3.json")
[ "$collided" -ge 1 ] || { cat "$dir/phase3.json"; fail "two masters at once: no collision"; }
echo "ok: two masters at once: $collided frames garbled"

mark=$(wc -l <"$dir/monitor.json")
unanswered="4 wrote 8: $(frame 03 03 00 00 00 01 | sed 's/ $//')"
asked=$(grep -c "$unanswered" "$dir/bus.log")
timeout 30 "$cli" --port "$dir/bus/4" --baud 2400 --timeout 3000 03 03 00 00 00 01 >/dev/null 2>&1 &
first=$!
for _ in $(seq 100); do
    [ "$(grep -c "$unanswered" "$dir/bus.log")" -gt "$asked" ] && break
    sleep 0.05
done
sleep 0.1  # the request has left the line (8 characters, 33 ms)
timeout 30 "$cli" --port "$dir/bus/5" --baud 2400 02 03 00 00 00 01 >"$dir/cli5.out" 2>"$dir/cli5.err" ||
    { cat "$dir/cli5.out" "$dir/cli5.err"; tail -n 20 "$dir/bus.log"; fail "the second master"; }
wait "$first"
sleep 0.5
json_after "$mark" "$dir/monitor.json" >"$dir/phase3.json"
grep -q '"kind":"no reply","address":3,.*"two masters"' "$dir/phase3.json" &&
    grep -q '"kind":"exchange","address":2,.*"two masters"' "$dir/phase3.json" ||
    { cat "$dir/phase3.json"; fail "two masters taking turns badly are not flagged"; }
echo "ok: a request while another waits: both flagged as two masters"

# 4. The monitor ends on SIGINT with its summary, and its CSV holds a row per event.
kill -INT "$monitor_pid"
wait "$monitor_pid"
status=$?
[ "$status" = 0 ] || { cat "$dir/monitor.err"; fail "the monitor ended with $status"; }
grep -q '^slave 2: requests [0-9]*, replies [0-9]*,' "$dir/monitor.err" && grep -q '^slave 3: .*no reply [3-9]' "$dir/monitor.err" ||
    { cat "$dir/monitor.err"; fail "the monitor's summary"; }
[ "$(head -1 "$dir/monitor.csv")" = "time,kind,address,function,asked,request,reply,values,response_ms,flags" ] &&
    [ $(($(wc -l <"$dir/monitor.csv") - 1)) = "$(wc -l <"$dir/monitor.json")" ] ||
    { wc -l "$dir/monitor.csv" "$dir/monitor.json"; fail "the CSV rows are not the JSON objects"; }
echo "ok: the summary per slave, and a CSV row per event"

# 5. Noise shows as check failures, on a bus of its own.
"$bus" --members 3 --link "$dir/noisy" --baud 19200 --noise 0.002 --seed 7 2>"$dir/noisy.log" &
pids+=($!)
wait_for_file "$dir/noisy/3" || fail "the noisy bus made no members"
"$slave" --port "$dir/noisy/1" -a 2 --baud 19200 2>/dev/null &
pids+=($!)
"$monitor" --port "$dir/noisy/3" --baud 19200 --json --timeout 300 --tolerance 3 >"$dir/noisy.json" 2>/dev/null &
pids+=($!)
sleep 0.5
timeout 60 "$cli" --port "$dir/noisy/2" --baud 19200 --count 60 --interval 0 --timeout 300 02 03 00 00 00 04 >/dev/null 2>"$dir/noisy.err"
sleep 0.5
damaged=$(grep -c '"kind":"check failed"\|"flags":\[[^]]*"check failed"' "$dir/noisy.json")
grep -q 'sent 60, replies [0-9]*, check failed [1-9]\|no reply [1-9]' "$dir/noisy.err" && [ "$damaged" -ge 1 ] ||
    { cat "$dir/noisy.err"; fail "noise: the monitor saw $damaged damaged frames"; }
echo "ok: noise shows as $damaged frames failing their check"

# 6. Refusals: one line, status 2, nothing written.
for args in "--port $dir/none" "--port $dir/bus/2 --baud 0" "--port $dir/bus/2 --csv $dir/no/such/folder.csv" "--timeout 0 --port x" \
    "--port $dir/bus/2 --tolerance -1"; do
    out=$(timeout 10 "$monitor" $args 2>"$dir/refusal")
    status=$?
    [ "$status" = 2 ] && [ -z "$out" ] && [ "$(wc -l <"$dir/refusal")" = 1 ] ||
        { cat "$dir/refusal"; fail "kestrion-monitor $args: status $status"; }
done
[ ! -e "$dir/no" ] || fail "a refused --csv left a file"
echo "ok: the monitor's refusals"
echo "bus monitor test passed"
