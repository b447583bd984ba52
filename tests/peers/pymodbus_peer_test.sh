#!/usr/bin/env bash
# Peer test: kestrion-cli, and Kestrion's window logic when its test program is given, against a
# pymodbus RTU slave (Debian's python3-pymodbus, run by the system's python) on a socat
# pseudo-terminal pair mapped as COM1 through the device directory. Starts both peers itself,
# bounds every step in time and removes everything it started.
#
# Usage: pymodbus_peer_test.sh KESTRION_CLI [KESTRION_PEER_TEST]
set -uo pipefail
cli=$1
window_test=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/peer_lib.sh"

socat pty,raw,echo=0,link="$dir/COM1" pty,raw,echo=0,link="$dir/peer" 2>"$dir/socat.log" &
pids+=($!)
wait_for_file "$dir/COM1" && wait_for_file "$dir/peer" || fail "socat made no pseudo-terminal pair"
# A peer that cannot even import its modules says so in one line instead of timing out later.
imports=$(/usr/bin/python3 -c 'import pymodbus.server, serial, serial_asyncio' 2>&1) ||
    fail "the pymodbus slave cannot start: $(printf '%s\n' "$imports" | tail -n 1)"
/usr/bin/python3 "$here/pymodbus_slave.py" "$dir/peer" 1 >"$dir/slave.log" 2>&1 &
pids+=($!)
export ORVANECOMM_DEVICE_DIR=$dir
wait_for_slave "$cli" COM1 "01 03 00 00 00 01" || { cat "$dir/slave.log"; fail "the pymodbus slave does not answer"; }

# Function codes 1, 3, 4, 6 and 16, with the lengths derived from them.
expect_cli 0 "TX:$(frame 01 01 00 00 00 0A)
RX:$(frame 01 01 02 55 01)" --port COM1 01 01 00 00 00 0A
expect_cli 0 "TX:$(frame 01 03 00 00 00 02)
RX:$(frame 01 03 04 10 00 10 01)" --port COM1 01 03 00 00 00 02
expect_cli 0 "TX:$(frame 01 04 00 05 00 02)
RX:$(frame 01 04 04 20 05 20 06)" --port COM1 01 04 00 05 00 02
expect_cli 0 "TX:$(frame 01 06 00 07 12 34)
RX:$(frame 01 06 00 07 12 34)" --port COM1 0106 0007 1234
expect_cli 0 "TX:$(frame 01 10 00 08 00 02 04 AB CD 00 01)
RX:$(frame 01 10 00 08 00 02)" --port COM1 01,10,00,08,00,02,04,AB,CD,00,01
expect_cli 0 "TX:$(frame 01 03 00 07 00 03)
RX:$(frame 01 03 06 12 34 AB CD 00 01)" --port COM1 01 03 00 07 00 03
# Several requests, each answered.
expect_cli 0 "$(for i in 1 2 3; do printf 'TX:%s\nRX:%s\n' "$(frame 01 02 00 00 00 08)" "$(frame 01 02 01 AA)"; done)" \
    --port COM1 --count 3 --interval 20 01 02 00 00 00 08
# An exception reply is shown whole and passes its check.
expect_cli 0 "TX:$(frame 01 03 01 00 00 02)
RX:01 83 02 C0 F1 " --port COM1 01 03 01 00 00 02
# A reply cut short by --expect fails its check.
expect_cli 1 "TX:$(frame 01 03 00 00 00 01)
RX:01 03 02 10 [数据校验失败]" --port COM1 --expect 4 01 03 00 00 00 01
# Another unit: the slave stays silent.
expect_cli 1 "TX:$(frame 02 03 00 00 00 01)" --port COM1 --timeout 300 02 03 00 00 00 01
# Usage errors and a port that does not open.
expect_cli 2 "" --port COM1 zz
expect_stderr "目标字串为空或无有效字符！"
expect_cli 2 "" --port "$dir/no-such-port" 01 03 00 00 00 01
expect_stderr "no-such-port"
expect_cli 2 "" --port COM1 --baud 0 01
expect_cli 2 "" --port COM1 --parity even2 01

if [ -n "$window_test" ]; then
    KESTRION_PEER_DIR=$dir KESTRION_PEER=pymodbus QT_QPA_PLATFORM=offscreen timeout 120 "$window_test" || fail "the window logic against pymodbus"
fi
echo "pymodbus peer test passed"
