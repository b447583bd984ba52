#!/usr/bin/env bash
# End-to-end test: kestrion-cli, and Kestrion's window logic when its test program is given,
# against the kestrion-slave simulator on its own pseudo-terminal pair, linked as COM1 of a
# device directory. Bounded in time; stops the simulator and removes everything at the end.
#
# Usage: kestrion_slave_peer_test.sh KESTRION_SLAVE KESTRION_CLI [KESTRION_PEER_TEST]
set -uo pipefail
slave=$1
cli=$2
window_test=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/peer_lib.sh"

"$slave" --pty "$dir/COM1" --address 17 --verbose 2>"$dir/slave.log" &
pids+=($!)
wait_for_file "$dir/COM1" || { cat "$dir/slave.log"; fail "kestrion-slave made no COM1"; }
export ORVANECOMM_DEVICE_DIR=$dir
wait_for_slave "$cli" COM1 "11 03 00 00 00 01" || { cat "$dir/slave.log"; fail "kestrion-slave does not answer"; }

# The simulator's default content: coil i on when i is even, input i on when i is a multiple
# of 3, holding register i = i, input register i = 0x1000 + i.
expect_cli 0 "TX:$(frame 11 01 00 00 00 0A)
RX:$(frame 11 01 02 55 01)" --port COM1 11 01 00 00 00 0A
expect_cli 0 "TX:$(frame 11 02 00 00 00 08)
RX:$(frame 11 02 01 49)" --port COM1 11 02 00 00 00 08
expect_cli 0 "TX:$(frame 11 03 00 64 00 02)
RX:$(frame 11 03 04 00 64 00 65)" --port COM1 11 03 00 64 00 02
expect_cli 0 "TX:$(frame 11 04 00 01 00 01)
RX:$(frame 11 04 02 10 01)" --port COM1 11 04 00 01 00 01
expect_cli 0 "TX:$(frame 11 05 00 01 FF 00)
RX:$(frame 11 05 00 01 FF 00)" --port COM1 11 05 00 01 FF 00
expect_cli 0 "TX:$(frame 11 0F 00 08 00 03 01 05)
RX:$(frame 11 0F 00 08 00 03)" --port COM1 11 0F 00 08 00 03 01 05
expect_cli 0 "TX:$(frame 11 01 00 00 00 0B)
RX:$(frame 11 01 02 57 05)" --port COM1 11 01 00 00 00 0B
expect_cli 0 "TX:$(frame 11 06 00 02 AB CD)
RX:$(frame 11 06 00 02 AB CD)" --port COM1 11 06 00 02 AB CD
expect_cli 0 "TX:$(frame 11 10 00 03 00 02 04 00 0A 01 02)
RX:$(frame 11 10 00 03 00 02)" --port COM1 11 10 00 03 00 02 04 00 0A 01 02
expect_cli 0 "TX:$(frame 11 17 00 01 00 04 00 05 00 01 02 77 77)
RX:$(frame 11 17 08 00 01 AB CD 00 0A 01 02)" --port COM1 11 17 00 01 00 04 00 05 00 01 02 77 77
expect_cli 0 "TX:$(frame 11 03 00 05 00 01)
RX:$(frame 11 03 02 77 77)" --port COM1 11 03 00 05 00 01
# Exceptions are shown whole and pass their check: unknown function, bad address, bad value.
expect_cli 0 "TX:$(frame 11 07)
RX:$(frame 11 87 01)" --port COM1 --expect 5 11 07
expect_cli 0 "TX:$(frame 11 03 27 0F 00 02)
RX:$(frame 11 83 02)" --port COM1 11 03 27 0F 00 02
expect_cli 0 "TX:$(frame 11 05 00 00 12 34)
RX:$(frame 11 85 03)" --port COM1 11 05 00 00 12 34
# Another address: silence.
expect_cli 1 "TX:$(frame 01 03 00 00 00 01)" --port COM1 --timeout 300 01 03 00 00 00 01
expect_cli 0 "TX:$(frame 11 03 00 00 00 01)
RX:$(frame 11 03 02 00 00)
TX:$(frame 11 03 00 00 00 01)
RX:$(frame 11 03 02 00 00)" --port COM1 --count 2 --interval 10 --baud 9600 11 03 00 00 00 01

if [ -n "$window_test" ]; then
    KESTRION_PEER_DIR=$dir KESTRION_PEER=kestrion-slave QT_QPA_PLATFORM=offscreen timeout 120 "$window_test" \
        || fail "the window logic against kestrion-slave"
fi
grep -q "11 07 .* -> 11 87 01" "$dir/slave.log" || { cat "$dir/slave.log"; fail "the simulator's report lacks the exception"; }
echo "kestrion-slave peer test passed"
