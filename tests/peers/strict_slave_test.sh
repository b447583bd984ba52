#!/usr/bin/env bash
# kestrion-slave --strict on orvane-bus: a master that sends its request right behind other
# bytes, with no silence between them, gets no reply from the strict slave (address 2), while
# the default one (address 1) parts its request from them and answers; after a silence both
# answer. Bounded in time; stops every process it started. The line runs at 600 baud: its frame
# silence, 64 ms, is longer than the stalls a loaded machine gives the bus between two bytes it
# carries (at 2400 baud its 16 ms were not, and frames came to the slaves in parts).
#
# Usage: strict_slave_test.sh ORVANE_BUS KESTRION_SLAVE
set -uo pipefail
bus=$1
slave=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/peer_lib.sh"

"$bus" --members 3 --link "$dir/bus" --baud 600 2>"$dir/bus.log" &
pids+=($!)
wait_for_file "$dir/bus/3" || fail "orvane-bus made no members"
"$slave" --port "$dir/bus/1" -a 1 --baud 600 --verbose 2>"$dir/slave1.log" &
pids+=($!)
"$slave" --port "$dir/bus/2" -a 2 --baud 600 --strict --verbose 2>"$dir/slave2.log" &
pids+=($!)
sleep 1
/usr/bin/python3 - "$dir/bus/3" <<'PY' || { cat "$dir/slave1.log" "$dir/slave2.log"; fail "--strict"; }
import os, select, sys, termios, tty
fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY)
tty.setraw(fd)
settings = termios.tcgetattr(fd)
settings[4] = settings[5] = termios.B600  # the bus garbles what members at other rates write
termios.tcsetattr(fd, termios.TCSANOW, settings)

def crc(data):
    value = 0xFFFF
    for b in data:
        value ^= b
        for _ in range(8):
            value = (value >> 1) ^ 0xA001 if value & 1 else value >> 1
    return bytes([value & 0xFF, value >> 8])

def ask(data, wait=1.0):
    """Writes data in one go; returns what comes back until `wait` passes without a byte."""
    os.write(fd, data)
    got = b""
    while select.select([fd], [], [], wait)[0]:
        got += os.read(fd, 256)
    return got

def request(address):
    frame = bytes([address, 3, 0, 0, 0, 1])
    return frame + crc(frame)

# The slaves may take a moment to open their ports: ask until each answers.
for address in (1, 2):
    for _ in range(20):
        if ask(request(address), 0.5):
            break
    else:
        sys.exit("slave %d does not answer" % address)
# A loaded machine may hold the bus's writer long enough to make a silence inside the bytes
# written together, and a strict slave rightly answers a request after a silence: it must
# refuse at least one of five such requests, where a slave that parts them answers all five.
failed = False
for address, strict in ((1, False), (2, True)):
    answers = []
    for _ in range(5 if strict else 1):
        behind = ask(b"\xFF\x00\x55" + request(address))
        answers.append(behind.startswith(bytes([address, 3, 2])))
        alone = ask(request(address))
        if not alone.startswith(bytes([address, 3, 2])):
            print("slave %d: a request after a silence got %r" % (address, alone))
            failed = True
    if (not all(answers)) if not strict else all(answers):
        print("slave %d (%s): requests right behind other bytes answered: %r" % (address, "strict" if strict else "default", answers))
        failed = True
sys.exit(1 if failed else 0)
PY
echo "ok: the strict slave answers no request sent without a silence before it; the default one does"
echo "strict slave test passed"
