"""Check 2: Modbus exchanges both ways on the kernel's drivers, at 9600 8N1, 19200 8E1 and
115200 8N1: kestrion-cli in the guest on the FTDI adapter against kestrion-slave on its host
pseudo-terminal; kestrion-slave in the guest on the 8250's ttyS1 against two host masters,
kestrion-cli and mbpoll. Every reply must come whole (its check code holds)."""

import subprocess

from checks.context import expect

LINES = [("9600", "none"), ("19200", "even"), ("115200", "none")]
REQUEST = "01 03 00 00 00 02"
REPLY = "RX:01 03 04 00 00 00 01 3B F3 "
COUNT = 5


def expect_replies(output, where):
    replies = [line for line in output.splitlines() if line.startswith("RX:")]
    expect(replies == [REPLY] * COUNT, "%s: replies not whole:\n%s" % (where, output))


def guest_master(context, baud, parity):
    pty = context.host_end(context.machine.adapter)
    slave = context.start_host([context.program("kestrion-slave"), "--device", pty, "--baud", baud,
                                "--parity", parity], "host-slave.log")
    context.wait_open(slave, pty)
    output = context.guest("kestrion-cli --port ttyUSB0 --baud %s --parity %s --count %d --interval 10 %s"
                           % (baud, parity, COUNT, REQUEST))
    expect_replies(output, "guest kestrion-cli on ttyUSB0 at %s %s" % (baud, parity))
    context.stop_host_programs()


def guest_slave(context, baud, parity):
    context.guest(". /lib/vm.sh; start slave kestrion-slave --device ttyS1 --baud %s --parity %s; "
                  "wait_open slave /dev/ttyS1" % (baud, parity))
    pty = context.host_end("uart1")
    where = "guest kestrion-slave on ttyS1 at %s %s" % (baud, parity)
    cli = subprocess.run([context.program("kestrion-cli"), "--port", pty, "--baud", baud, "--parity", parity,
                          "--count", str(COUNT), "--interval", "10", *REQUEST.split()],
                         capture_output=True, text=True, timeout=30)
    expect(cli.returncode == 0, "%s: host kestrion-cli gave %d:\n%s%s" % (where, cli.returncode, cli.stdout, cli.stderr))
    expect_replies(cli.stdout, where)
    mbpoll = subprocess.run(["mbpoll", "-m", "rtu", "-a", "1", "-b", baud, "-P", parity, "-t", "4", "-0", "-r", "0",
                             "-c", "2", "-1", context.host_end("uart1")], capture_output=True, text=True, timeout=30)
    expect(mbpoll.returncode == 0 and "[0]: \t0" in mbpoll.stdout and "[1]: \t1" in mbpoll.stdout,
           "%s: mbpoll gave %d:\n%s%s" % (where, mbpoll.returncode, mbpoll.stdout, mbpoll.stderr))
    context.guest(". /lib/vm.sh; finish slave")


def check(context):
    for baud, parity in LINES:
        guest_master(context, baud, parity)
        guest_slave(context, baud, parity)
