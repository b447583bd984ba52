#!/usr/bin/env bash
# kestrion-cli and kestrion-slave on ports on other machines, against servers we did not write,
# all on 127.0.0.1: ser2net (RFC 2217) in front of a pseudo-terminal both ways at 9600 8N1 and
# 19200 8E1, the line settings read back at the terminal; pySerial's RFC 2217 port manager and a
# setting it refuses; socat's raw TCP relay; malformed names; and the faults: a refused
# connection, a server that never negotiates, a host that does not resolve, the server killed
# under a running master and under a serving slave (which waits and comes back). Bounded in time;
# stops every server and removes everything at the end.
#
# Usage: net_port_test.sh KESTRION_SLAVE KESTRION_CLI
set -uo pipefail
slave=$1
cli=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/peer_lib.sh"

free_port() {
    /usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Waits up to 5 s for a listener on the port.
wait_listening() {
    for _ in $(seq 50); do
        [ -n "$(ss -Hltn "sport = :$1")" ] && return 0
        sleep 0.1
    done
    return 1
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# start_ser2net DEVICE PORT: ser2net with a configuration of its own, serving DEVICE by RFC 2217;
# its pid in ser2net_pid.
start_ser2net() {
    local config=$dir/ser2net-$2.yaml
    cat >"$config" <<YAML
%YAML 1.1
---
connection: &port$2
  accepter: telnet(rfc2217),tcp,127.0.0.1,$2
  connector: serialdev,$1,9600n81,local
  options:
    kickolduser: true
YAML
    ser2net -n -u -c "$config" -P "$dir/ser2net-$2.pid" >>"$dir/ser2net-$2.log" 2>&1 &
    ser2net_pid=$!
    pids+=($ser2net_pid)
    wait_listening "$2" || { cat "$dir/ser2net-$2.log"; fail "ser2net does not listen on $2"; }
}

# The line settings a terminal holds: speed, data bits, parity (none, even, odd), stop bits.
# Data bits and parity show as "-" where this kernel's pseudo-terminals do not keep them (newer
# kernels hold them at 8 and none).
line_of() {
    /usr/bin/python3 - "$1" <<'PY'
import os, pty, sys, termios
m, s = pty.openpty()
probe = termios.tcgetattr(s)
probe[2] = (probe[2] & ~termios.CSIZE) | termios.CS7 | termios.PARENB
try:
    termios.tcsetattr(s, termios.TCSANOW, probe)
except termios.error:
    pass
kept = termios.tcgetattr(s)[2]
keeps_parity = kept & termios.PARENB
keeps_size = kept & termios.CSIZE == termios.CS7
fd = os.open(sys.argv[1], os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
a = termios.tcgetattr(fd)
speeds = {getattr(termios, "B%d" % b): b for b in (9600, 19200, 38400)}
size = "-" if not keeps_size else {termios.CS7: 7, termios.CS8: 8}[a[2] & termios.CSIZE]
parity = "-" if not keeps_parity else "none" if not a[2] & termios.PARENB else "odd" if a[2] & termios.PARODD else "even"
print(speeds.get(a[5], a[5]), size, parity, 2 if a[2] & termios.CSTOPB else 1)
PY
}

request="01 03 00 00 00 0A"                              # a 25-byte reply
reply="01 03 14 00 00 00 01 00 02 00 03 00 04 00 05 00 06 00 07 00 08 00 09"
write_ff="01 06 00 20 FF FF"                             # 0xFF both ways, outside the registers read

# exchange PORT ARGS...: three requests and a write of 0xFF 0xFF, every reply whole.
exchange() {
    local port=$1
    shift
    expect_cli 0 "TX:$(frame $request)
RX:$(frame $reply)
TX:$(frame $request)
RX:$(frame $reply)
TX:$(frame $request)
RX:$(frame $reply)" --port "$port" "$@" --count 3 --interval 20 $request
    expect_cli 0 "TX:$(frame $write_ff)
RX:$(frame $write_ff)" --port "$port" "$@" $write_ff
}

# --- Malformed names are refused before any lookup, saying what is wrong.
while IFS='|' read -r name reason; do
    expect_cli 2 "" --port "$name" $request
    expect_stderr "Cannot open COM port: $reason"
done <<'NAMES'
tcp://127.0.0.1|no port (HOST:PORT)
rfc2217://127.0.0.1:0|port 0 out of range (1 to 65535)
rfc2217://127.0.0.1:70000|port 70000 out of range (1 to 65535)
tcp://127.0.0.1:23;reboot|junk after the port: ";reboot"
telnet://127.0.0.1:23|unknown scheme "telnet://" (rfc2217:// or tcp://)
tcp://::1:23|an IPv6 address goes in brackets: [ADDRESS]:PORT
NAMES

# --- kestrion-cli -> rfc2217 -> ser2net -> terminal -> kestrion-slave.
"$slave" --pty "$dir/line" 2>"$dir/slave.log" &
pids+=($!)
wait_for_file "$dir/line" || fail "kestrion-slave made no terminal"
port=$(free_port)
start_ser2net "$dir/line" "$port"
for settings in "9600 none" "19200 even"; do
    set -- $settings
    exchange "rfc2217://127.0.0.1:$port" --baud "$1" --parity "$2"
    # The settings at the terminal while the master runs.
    "$cli" --port "rfc2217://127.0.0.1:$port" --baud "$1" --parity "$2" --count 0 --interval 100 $request \
        >"$dir/running.out" 2>&1 &
    running=$!
    for _ in $(seq 100); do grep -q '^RX:' "$dir/running.out" && break; sleep 0.05; done
    held=$(line_of "$(readlink "$dir/line")")
    kill "$running"
    wait "$running"
    case "$held" in "$1 8 $2 1" | "$1 - - 1") ;; *) fail "the terminal holds '$held' for $settings" ;; esac
    echo "ok: the terminal holds $held"
done
# Speed and data bits: a speed no standard table has, and 7 data bits with two stop bits.
"$cli" --port "rfc2217://127.0.0.1:$port" --baud 38400 --data-bits 7 --stop-bits 2 --parity odd --count 0 \
    --interval 100 --timeout 100 $request >"$dir/running.out" 2>&1 &
running=$!
for _ in $(seq 100); do grep -q '^TX:' "$dir/running.out" && break; sleep 0.05; done
held=$(line_of "$(readlink "$dir/line")")
kill "$running"
wait "$running"
case "$held" in "38400 7 odd 2" | "38400 - - 2") echo "ok: the terminal holds $held" ;; *) fail "the terminal holds '$held' for 38400 7O2" ;; esac

# --- The server killed under a running master: the line has gone within a second; exit 2.
"$cli" --port "rfc2217://127.0.0.1:$port" --count 0 --interval 50 $request >"$dir/killed.out" 2>"$dir/killed.err" &
running=$!
for _ in $(seq 100); do [ "$(grep -c '^RX:' "$dir/killed.out")" -ge 2 ] && break; sleep 0.05; done
kill -9 "$ser2net_pid"
killed=$(now_ms)
for _ in $(seq 250); do kill -0 "$running" 2>/dev/null || break; sleep 0.02; done
ended=$(now_ms)
kill -0 "$running" 2>/dev/null && { kill "$running"; fail "kestrion-cli still runs 5 s after the server was killed"; }
wait "$running"
status=$?
[ "$status" = 2 ] || fail "kestrion-cli ended with $status when the server was killed"
grep -q "has gone away" "$dir/killed.err" || { cat "$dir/killed.err"; fail "kestrion-cli did not say the line had gone"; }
[ $((ended - killed)) -le 1000 ] || fail "kestrion-cli took $((ended - killed)) ms to see the line gone"
grep -v '^TX:\|^RX:' "$dir/killed.out" && fail "a reply was cut"
echo "ok: the line gone $((ended - killed)) ms after the server was killed"

# --- kestrion-slave on rfc2217 -> ser2net -> terminal pair -> kestrion-cli; the server killed
# and started again: the slave waits and serves again.
socat pty,raw,echo=0,link="$dir/far" pty,raw,echo=0,link="$dir/near" &
pids+=($!)
wait_for_file "$dir/far" && wait_for_file "$dir/near" || fail "socat made no terminal pair"
port=$(free_port)
start_ser2net "$dir/far" "$port"
for settings in "9600 none" "19200 even"; do
    set -- $settings
    "$slave" --device "rfc2217://127.0.0.1:$port" --baud "$1" --parity "$2" 2>"$dir/served.log" &
    served=$!
    pids+=($served)
    wait_for_slave "$cli" "$dir/near" "$request" || { cat "$dir/served.log"; fail "the slave does not answer"; }
    exchange "$dir/near" --baud "$1" --parity "$2"
    [ "$1" = 19200 ] && break
    kill "$served"
    wait "$served"
done
kill -9 "$ser2net_pid"
for _ in $(seq 100); do grep -q "has gone away" "$dir/served.log" && break; sleep 0.05; done
grep -q "has gone away" "$dir/served.log" || { cat "$dir/served.log"; fail "the slave did not see the line gone"; }
start_ser2net "$dir/far" "$port"
for _ in $(seq 100); do grep -q "is back" "$dir/served.log" && break; sleep 0.05; done
grep -q "is back" "$dir/served.log" || { cat "$dir/served.log"; fail "the slave did not come back"; }
exchange "$dir/near" --baud 19200 --parity even
kill "$served"

# --- pySerial's port manager: the same exchange, and a baud rate it refuses.
rfc2217_server() {
    rm -f "$dir/rfc2217.port"
    /usr/bin/python3 "$here/rfc2217_server.py" "$(readlink "$dir/line")" "$dir/rfc2217.port" "$dir/rfc2217.log" "$@" \
        2>>"$dir/rfc2217.err" &
    pids+=($!)
    wait_for_file "$dir/rfc2217.port" || { cat "$dir/rfc2217.err"; fail "the RFC 2217 script does not listen"; }
    port=$(cat "$dir/rfc2217.port")
}
rfc2217_server --max-baud 9600
exchange "rfc2217://127.0.0.1:$port"
expect_cli 2 "" --port "rfc2217://127.0.0.1:$port" --baud 19200 $request
expect_stderr "Cannot set COM port parameters: the server refused the baud rate 19200: it answered 9600"

# --- tcp:// through socat's relay to a terminal, both ways: kestrion-cli on tcp:// to a slave
# on the terminal (socat serves one connection), and a slave on tcp:// to kestrion-cli.
port=$(free_port)
socat pty,raw,echo=0,link="$dir/tcpline" TCP-LISTEN:"$port",bind=127.0.0.1,reuseaddr &
pids+=($!)
wait_for_file "$dir/tcpline" || fail "socat made no terminal"
"$slave" --device "$dir/tcpline" 2>"$dir/tcpslave.log" &
pids+=($!)
wait_for_lines 1 'Ctrl-C stops' "$dir/tcpslave.log" || { cat "$dir/tcpslave.log"; fail "kestrion-slave did not open the terminal"; }
wait_listening "$port" || fail "socat does not listen"
expect_cli 0 "TX:$(frame $request)
RX:$(frame $reply)
TX:$(frame $request)
RX:$(frame $reply)
TX:$(frame $request)
RX:$(frame $reply)" --port "tcp://127.0.0.1:$port" --count 3 --interval 20 $request
port=$(free_port)
socat TCP-LISTEN:"$port",bind=127.0.0.1,reuseaddr pty,raw,echo=0,link="$dir/tcpnear" &
pids+=($!)
wait_listening "$port" || fail "socat does not listen"
"$slave" --device "tcp://127.0.0.1:$port" 2>"$dir/tcpserved.log" &
pids+=($!)
wait_for_file "$dir/tcpnear" || { cat "$dir/tcpserved.log"; fail "socat made no terminal"; }
wait_for_slave "$cli" "$dir/tcpnear" "$request" || { cat "$dir/tcpserved.log"; fail "the slave on tcp:// does not answer"; }
exchange "$dir/tcpnear"

# --- A refused connection fails at once; a server that never negotiates fails after the
# time-out; a host that does not resolve fails.
port=$(free_port)
started=$(now_ms)
ORVANECOMM_NET_TIMEOUT_MS=20000 expect_cli 2 "" --port "rfc2217://127.0.0.1:$port" $request
expect_stderr "cannot connect to 127.0.0.1:$port: Connection refused"
[ $(($(now_ms) - started)) -lt 10000 ] || fail "a refused connection waited for the time-out"
/usr/bin/python3 -c '
import socket, sys, time
s = socket.socket()
s.bind(("127.0.0.1", int(sys.argv[1])))
s.listen(1)
connection = s.accept()
time.sleep(60)' "$port" &
pids+=($!)
wait_listening "$port" || fail "socat does not listen"
ORVANECOMM_NET_TIMEOUT_MS=300 expect_cli 2 "" --port "rfc2217://127.0.0.1:$port" $request
expect_stderr "Cannot open COM port: no answer to the telnet negotiation within 300 ms"
expect_cli 2 "" --port "rfc2217://no-such-host.invalid:2217" $request
expect_stderr "Cannot open COM port: cannot resolve \"no-such-host.invalid\""
echo "PASSED"
