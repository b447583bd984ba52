#!/usr/bin/env bash
# kestrion-cli's run as a user meets it, against kestrion-slave on its own pseudo-terminal pair
# and against a slow slave of the test's own: the response time printed by --timing, a
# broadcast, Ctrl-C during a long --interval, a reply that comes after its time-out, and the
# slave killed during a --count 0 run. Each check is a bound the fault it is for cannot meet.
#
# Usage: cli_session_test.sh KESTRION_SLAVE KESTRION_CLI
set -uo pipefail
slave=$1
cli=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../peers/peer_lib.sh"

"$slave" --pty "$dir/COM1" 2>"$dir/slave.log" &
slave_pid=$!
pids+=($slave_pid)
wait_for_file "$dir/COM1" || { cat "$dir/slave.log"; fail "kestrion-slave made no COM1"; }
port=$dir/COM1
wait_for_slave "$cli" "$port" "01 03 00 00 00 01" || { cat "$dir/slave.log"; fail "kestrion-slave does not answer"; }

# --timing ends at the reply's last byte, not at the 50 ms of silence that cut the reply: on a
# pseudo-terminal the slave answers within a few milliseconds, so the quickest of ten is far
# below 50 ms, and a time taken at the cut is always above it.
out=$(timeout 30 "$cli" --port "$port" --timing --count 10 --interval 10 01 03 00 00 00 01 2>"$dir/stderr")
quickest=$(grep '^   [0-9.]* ms$' <<<"$out" | awk '{print $1}' | sort -n | head -1)
[ -n "$quickest" ] && awk -v t="$quickest" 'BEGIN { exit !(t < 50) }' ||
    { echo "$out"; cat "$dir/stderr"; fail "--timing: the quickest of ten replies took ${quickest:-?} ms"; }
echo "ok: --timing, quickest reply $quickest ms"

# A broadcast has no reply: carried out, no RX line, counted as sent, exit 0, at once (the
# time-out is far longer than the test allows). The port by its other name, --device.
expect_cli 0 "TX:$(frame 00 06 00 0A 12 34)
TX:$(frame 00 06 00 0A 12 34)" --device "$port" --timeout 60000 --count 2 --interval 10 00 06 00 0A 12 34
expect_stderr "sent 2, replies 0, check failed 0, no reply 0, exception replies 0"
expect_cli 0 "TX:$(frame 01 03 00 0A 00 01)
RX:$(frame 01 03 02 12 34)" --port "$port" 01 03 00 0A 00 01

# interrupted_run COUNT ACTION ARGS...: runs kestrion-cli with ARGS in the background (stdout
# to $dir/out, stderr to $dir/stderr) and, once COUNT replies are in, the command ACTION ($run
# is the run's pid); leaves the run's exit status in $status and the milliseconds from the end
# of ACTION to the run's end in $took.
interrupted_run() {
    local count=$1 action=$2
    shift 2
    timeout 30 "$cli" "$@" >"$dir/out" 2>"$dir/stderr" &
    local run=$!
    wait_for_lines "$count" '^RX:' "$dir/out"
    eval "$action"
    local from
    from=$(date +%s%N)
    wait "$run"
    status=$?
    took=$((($(date +%s%N) - from) / 1000000))
}

# Ctrl-C during a 20 s --interval ends the run at once, with its summary.
interrupted_run 1 'kill -INT $run' --port "$port" --count 0 --interval 20000 01 03 00 00 00 01
[ "$status" = 0 ] && [ "$took" -lt 5000 ] &&
    grep -qx "sent 1, replies 1, check failed 0, no reply 0, exception replies 0" "$dir/stderr" ||
    { cat "$dir/out" "$dir/stderr"; fail "Ctrl-C during --interval: status $status after $took ms"; }
echo "ok: Ctrl-C during a 20 s --interval ends the run in $took ms"

# The slave killed during --count 0: once the slave has ended, the run ends at once with status 2,
# the reason and the summary (without the notice it would send on until the time limit). The
# requests sent between the kill and the slave's end go unanswered: how many depends on the load.
interrupted_run 2 'kill -KILL $slave_pid; wait $slave_pid 2>/dev/null' --port "$port" --count 0 --interval 20 01 03 00 00 00 01
[ "$status" = 2 ] && [ "$took" -lt 5000 ] && grep -qF "$port: the device has gone away" "$dir/stderr" &&
    grep -q '^sent [0-9]*, replies [0-9]*, check failed 0, no reply [0-9]*, exception replies 0$' "$dir/stderr" ||
    { cat "$dir/out" "$dir/stderr"; fail "the slave killed during --count 0: status $status after $took ms"; }
echo "ok: the slave killed during --count 0 ends the run in $took ms, with its summary"

# A slave that answers the first request 1.3 s late, the others at once: the late reply comes
# between the first and the second request; it is dropped and told, not counted.
/usr/bin/python3 - "$dir/slow" "$dir/slow.ready" <<'PY' &
import os, sys, time, tty
master, far = os.openpty()
tty.setraw(far)
os.symlink(os.ttyname(far), sys.argv[1])
open(sys.argv[2], "w").close()
reply = bytes.fromhex("01 03 02 00 00 B8 44")
for n in range(3):
    request = b""
    while len(request) < 8:
        request += os.read(master, 8 - len(request))
    if n == 0:
        time.sleep(1.3)
    os.write(master, reply)
time.sleep(5)
PY
pids+=($!)
wait_for_file "$dir/slow.ready" || fail "the slow slave made no port"
expect_cli 1 "TX:$(frame 01 03 00 00 00 01)
TX:$(frame 01 03 00 00 00 01)
RX:$(frame 01 03 02 00 00)
TX:$(frame 01 03 00 00 00 01)
RX:$(frame 01 03 02 00 00)" --port "$dir/slow" --count 3 --timeout 1000 --interval 2000 01 03 00 00 00 01
expect_stderr "kestrion-cli: dropped 7 late bytes"
expect_stderr "sent 3, replies 2, check failed 0, no reply 1, exception replies 0"

# Bytes that are still coming when the next request goes belong to no request of it: a line
# that chatters from after the first request's time-out until the second request comes, then
# falls silent for 500 ms and answers. The chatter is dropped, the answer taken. (The times are
# wide, so that a loaded machine's late passes cannot join the chatter and the answer.)
/usr/bin/python3 - "$dir/chatter" "$dir/chatter.ready" <<'PY' &
import os, select, sys, time, tty
master, far = os.openpty()
tty.setraw(far)
os.symlink(os.ttyname(far), sys.argv[1])
open(sys.argv[2], "w").close()
os.read(master, 8)
time.sleep(2.5)
while not select.select([master], [], [], 0.01)[0]:
    os.write(master, b"\x55")
os.read(master, 8)
time.sleep(0.5)
os.write(master, bytes.fromhex("01 03 02 00 00 B8 44"))
time.sleep(5)
PY
pids+=($!)
wait_for_file "$dir/chatter.ready" || fail "the chattering line made no port"
expect_cli 1 "TX:$(frame 01 03 00 00 00 01)
TX:$(frame 01 03 00 00 00 01)
RX:$(frame 01 03 02 00 00)" --port "$dir/chatter" --count 2 --timeout 2000 --interval 4000 01 03 00 00 00 01
expect_stderr "late bytes"
expect_stderr "sent 2, replies 1, check failed 0, no reply 1, exception replies 0"
echo "kestrion-cli session test passed"
