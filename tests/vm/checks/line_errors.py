"""Check 6: a line break into the 8250 reaches the engine. ttyS1's host end becomes a telnet
socket for a while (QEMU passes a telnet BREAK to the UART as a break condition); a component
(vm-port-events) on ttyS1 is told EV_RXCHAR for plain bytes and EV_ERR, with the break's NUL
byte, for the break, which the driver counts (brk in /proc/tty/driver/serial)."""

import os
import socket

from checks.context import expect
from machine import pty_backend

EV_ERR = 0x0080
TELNET_BREAK = b"\xff\xf3"


def notifications(log):
    return [int(line.split()[1], 16) for line in log.splitlines() if line.startswith("notify ")]


def received(log):
    return "".join(line[len("received"):] for line in log.splitlines() if line.startswith("received"))


def check(context):
    machine = context.machine
    context.guest(". /lib/vm.sh; start events vm-port-events ttyS1 60; wait_line events open")
    path = os.path.join(context.work, "break.sock")
    machine.change_chardev("uart1", {"type": "socket", "data": {"addr": {"type": "unix", "data": {"path": path}},
                                                                "server": True, "wait": False, "telnet": True}})
    try:
        telnet = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        telnet.connect(path)
        telnet.sendall(b"A")
        context.guest(". /lib/vm.sh; wait_line events 'received 41'")
        plain = context.guest("cat /tmp/events.log")
        expect(not any(word & EV_ERR for word in notifications(plain)), "EV_ERR without a break:\n" + plain)
        telnet.sendall(TELNET_BREAK)
        context.guest(". /lib/vm.sh; wait_line events 'received 00'")
        telnet.sendall(b"B")
        context.guest(". /lib/vm.sh; wait_line events 'received 42'")
        telnet.close()
    finally:
        machine.change_chardev("uart1", pty_backend())
    log = context.guest(". /lib/vm.sh; finish events")
    expect(received(log).split() == ["41", "00", "42"], "the bytes and the break's NUL came as:\n" + log)
    expect(any(word & EV_ERR for word in notifications(log)), "no EV_ERR for the break:\n" + log)
    counted = context.guest("grep '^1:' /proc/tty/driver/serial")
    expect(" brk:1 " in counted, "the driver counted no break: " + counted)
