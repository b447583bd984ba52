#!/usr/bin/env bash
# Peer test on a shared bus's terms, at 9600 8E1 and 115200 8N1: kestrion-slave against a
# libmodbus master, a pymodbus serial client and mbpoll (every function, limits, exceptions, a
# broadcast then a request 4 ms later, another slave's request then a request t3.5 + 1 ms later,
# garbage then a request), and kestrion-cli's --decode, --timing, summary and --count 0 against a
# libmodbus slave on a socat pseudo-terminal pair; last, a bad map line. Bounded in time; stops
# every process it started.
#
# Usage: bus_peer_test.sh KESTRION_SLAVE KESTRION_CLI LIBMODBUS_MASTER LIBMODBUS_SLAVE
set -uo pipefail
slave=$1
cli=$2
master=$3
modbus_slave=$4
here=$(cd "$(dirname "$0")" && pwd)
source "$here/peer_lib.sh"

# line: BAUD PARITY-LETTER PARITY-NAME STOPBITS
for line in "9600 E even 1" "115200 N none 1"; do
    read -r baud letter parity stop <<<"$line"
    echo "--- $baud 8${letter}${stop}"

    socat pty,raw,echo=0,link="$dir/S$baud" pty,raw,echo=0,link="$dir/D$baud" 2>"$dir/socat.log" &
    pids+=($!)
    wait_for_file "$dir/S$baud" && wait_for_file "$dir/D$baud" || fail "socat made no pair"
    "$slave" --port "$dir/D$baud" -a 1,2 --baud "$baud" --parity "$parity" --stop-bits "$stop" 2>"$dir/slave.log" &
    pids+=($!)
    # A port opens with nothing received: a request written before the slave has opened its end
    # would be lost, as on a cable.
    wait_for_lines 1 'Ctrl-C stops' "$dir/slave.log" || { cat "$dir/slave.log"; fail "kestrion-slave did not open its port"; }
    timeout 30 "$master" "$dir/S$baud" "$baud" "$letter" "$stop" || { cat "$dir/slave.log"; fail "libmodbus master at $baud"; }
    # pyserial cannot set parity on a pseudo-terminal (the kernel refuses it); a pair carries the
    # bytes whatever each end's parity, so the client asks for none.
    timeout 30 /usr/bin/python3 "$here/pymodbus_client.py" "$dir/S$baud" "$baud" N "$stop" ||
        fail "pymodbus client at $baud"
    out=$(timeout 10 mbpoll -m rtu -b "$baud" -P "$parity" -s "$stop" -a 2 -t 4 -0 -r 100 -c 2 -1 "$dir/S$baud" 2>&1)
    grep -q '^\[100\]:[[:space:]]*100$' <<<"$out" && grep -q '^\[101\]:[[:space:]]*101$' <<<"$out" ||
        { echo "$out"; fail "mbpoll at $baud"; }
    echo "ok: mbpoll reads slave 2"

    socat pty,raw,echo=0,link="$dir/COM$baud" pty,raw,echo=0,link="$dir/M$baud" 2>"$dir/socat.log" &
    pids+=($!)
    wait_for_file "$dir/COM$baud" && wait_for_file "$dir/M$baud" || fail "socat made no pair"
    "$modbus_slave" "$dir/M$baud" "$baud" "$letter" "$stop" >"$dir/mslave.log" 2>&1 &
    pids+=($!)
    set -- --port "$dir/COM$baud" --baud "$baud" --parity "$parity" --stop-bits "$stop"
    wait_for_slave "$cli" "$dir/COM$baud" "--baud $baud --parity $parity 01 03 00 00 00 01" ||
        { cat "$dir/mslave.log"; fail "the libmodbus slave does not answer"; }
    expect_cli 0 "TX:$(frame 01 03 00 00 00 02)
RX:$(frame 01 03 04 01 00 01 01)
   0=256 (0x0100) 1=257 (0x0101)" "$@" --decode 01 03 00 00 00 02
    expect_cli 0 "TX:$(frame 01 03 00 32 00 03)
RX:$(frame 01 03 06 3F C0 00 00 FF FB)
   50=1.5 52: half a value" "$@" --decode --format float32 01 03 00 32 00 03
    expect_cli 0 "TX:$(frame 01 04 00 34 00 01)
RX:$(frame 01 04 02 02 34)
   52=564" "$@" --decode --format int16 01 04 00 34 00 01
    expect_cli 0 "TX:$(frame 01 03 00 34 00 01)
RX:$(frame 01 03 02 FF FB)
   52=-5" "$@" --decode --format int16 01 03 00 34 00 01
    expect_cli 0 "TX:$(frame 01 01 00 00 00 05)
RX:$(frame 01 01 01 15)
   0=1 1=0 2=1 3=0 4=1" "$@" --decode 01 01 00 00 00 05
    expect_cli 0 "TX:$(frame 01 06 00 07 12 34)
RX:$(frame 01 06 00 07 12 34)
   7=4660 (0x1234)" "$@" --decode 01 06 00 07 12 34
    # An exception reply passes its check: 0 without --decode, 3 with it.
    expect_cli 0 "TX:$(frame 01 03 00 64 00 01)
RX:$(frame 01 83 02)" "$@" 01 03 00 64 00 01
    expect_cli 3 "TX:$(frame 01 03 00 64 00 01)
RX:$(frame 01 83 02)
   exception 02: illegal data address" "$@" --decode 01 03 00 64 00 01
    expect_cli 3 "TX:$(frame 01 03 00 00 00 7E)
RX:$(frame 01 83 03)
   exception 03: illegal data value" "$@" --decode 01 03 00 00 00 7E
    # --timing: a time after each reply, and the summary on stderr.
    out=$(timeout 30 "$cli" "$@" --timing --count 3 --interval 10 01 03 00 00 00 01 2>"$dir/stderr")
    [ "$(grep -c '^   [0-9]*\.[0-9]* ms$' <<<"$out")" = 3 ] || { echo "$out"; fail "--timing lines"; }
    grep -qx 'sent 3, replies 3, check failed 0, no reply 0, exception replies 0' "$dir/stderr" &&
        grep -q '^response ms: min [0-9.]*, p50 [0-9.]*, max [0-9.]*$' "$dir/stderr" || { cat "$dir/stderr"; fail "summary"; }
    echo "ok: --timing and the summary"
    # --count 0 sends until SIGTERM, then gives the summary.
    timeout 30 "$cli" "$@" --count 0 --interval 20 01 03 00 00 00 01 >"$dir/out" 2>"$dir/stderr" &
    run=$!
    # Stopped once two requests went out.
    wait_for_lines 2 '^TX:' "$dir/out"
    kill -TERM "$run"
    wait "$run"
    status=$?
    sent=$(grep -c '^TX:' "$dir/out")
    [ "$status" = 0 ] && [ "$sent" -gt 1 ] &&
        grep -qx "sent $sent, replies $sent, check failed 0, no reply 0, exception replies 0" "$dir/stderr" ||
        { cat "$dir/out" "$dir/stderr"; fail "--count 0 until SIGTERM (status $status)"; }
    echo "ok: --count 0 until SIGTERM ($sent requests)"
    # Another unit: silence, counted in the summary.
    expect_cli 1 "TX:$(frame 02 03 00 00 00 01)
TX:$(frame 02 03 00 00 00 01)" "$@" --timeout 200 --count 2 --interval 10 02 03 00 00 00 01
    expect_stderr "sent 2, replies 0, check failed 0, no reply 2, exception replies 0"

    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
    pids=()
done

# A bad map line: refused with its number, nothing served.
printf 'holding 1 = 5\n# fine\ncoil 7 = 2\n' >"$dir/bad.map"
timeout 10 "$slave" --pty "$dir/bad" --map "$dir/bad.map" 2>"$dir/stderr"
status=$?
[ "$status" = 2 ] && grep -qF "bad.map: line 3: value '2' is not 0 or 1" "$dir/stderr" && [ ! -e "$dir/bad" ] ||
    { cat "$dir/stderr"; fail "a bad map line (status $status)"; }
echo "ok: a bad map line"
# A map that cannot be read (a folder): refused with its name, nothing served.
mkdir "$dir/folder.map"
timeout 10 "$slave" --pty "$dir/bad" --map "$dir/folder.map" 2>"$dir/stderr"
status=$?
[ "$status" = 2 ] && grep -qF "folder.map: cannot be read (Is a directory)" "$dir/stderr" && [ ! -e "$dir/bad" ] ||
    { cat "$dir/stderr"; fail "a map that is a folder (status $status)"; }
echo "ok: a map that is a folder"
echo "bus peer test passed"
