"""Check 7: the USB adapter pulled out (device_del) and put back with a new serial number
(chardev-add, device_add), three times over:
- kestrion-cli sending on ttyUSB0 exits with status 2 within one second; orvane-comminfo --watch
  prints the removal, then the arrival with the new serial number;
- kestrion-slave serving on ttyUSB0 says the line went, waits, and serves again on the new
  adapter (a host master's request answered);
- a component (vm-port-events) that had the port open is told the line went, once, and not again
  when the new adapter comes."""

import subprocess
import time

from checks.context import expect

REQUEST = "01 03 00 00 00 02"


def host_slave(context):
    pty = context.host_end(context.machine.adapter)
    slave = context.start_host([context.program("kestrion-slave"), "--device", pty], "host-slave.log")
    context.wait_open(slave, pty)


def replug(context, serial):
    """Pulls the adapter and puts one with a new serial number in; returns its tty's name."""
    context.machine.unplug_adapter()
    context.guest(". /lib/vm.sh; wait_gone /dev/ttyUSB0")
    context.machine.plug_adapter(serial)
    return context.guest(". /lib/vm.sh; wait_adapter " + serial).strip()


def cli_exits_and_watch_sees(context):
    host_slave(context)
    context.guest(". /lib/vm.sh; start watch orvane-comminfo --watch; wait_line watch Watching; "
                  "start cli kestrion-cli --port ttyUSB0 --count 0 --interval 20 %s; wait_line cli RX:" % REQUEST)
    # Timed in the guest, from the moment its tty goes to the moment kestrion-cli has ended.
    context.guest(". /lib/vm.sh; start timer sh -c '. /lib/vm.sh; wait_gone /dev/ttyUSB0 30; read a _ </proc/uptime; "
                  "wait_end cli 5 || exit 1; read b _ </proc/uptime; echo \"$a $b\"'")
    context.machine.unplug_adapter()
    context.guest(". /lib/vm.sh; wait_end timer 10")
    timed = context.guest("cat /tmp/timer.status /tmp/timer.log").split("\n", 1)
    expect(timed[0] == "0", "kestrion-cli did not end after the adapter went: " + timed[1])
    gone, ended = (float(t) for t in timed[1].split())
    took = ended - gone
    status = context.guest("cat /tmp/cli.status; cat /tmp/cli.log").split("\n", 1)
    expect(status[0] == "2", "kestrion-cli gave status %s when the adapter went:\n%s" % (status[0], status[1]))
    expect("has gone away" in status[1], "kestrion-cli did not say the device went:\n" + status[1])
    expect(took < 1.0, "kestrion-cli took %.2f s to exit after the adapter went" % took)
    context.guest(". /lib/vm.sh; wait_line watch 'removed ttyUSB0'")
    context.stop_host_programs()
    context.machine.plug_adapter("ORV24A02")
    context.guest(". /lib/vm.sh; wait_line watch 'serial ORV24A02'")
    watch = context.guest(". /lib/vm.sh; finish watch")
    lines = watch.strip().splitlines()
    expect(len(lines) == 3 and lines[1] == "removed ttyUSB0" and lines[2].startswith("added ttyUSB0 /dev/ttyUSB0 0403:6001")
           and " serial ORV24A02 " in lines[2], "orvane-comminfo --watch printed:\n" + watch)
    return took


def component_told_once(context):
    context.guest(". /lib/vm.sh; start events vm-port-events ttyUSB0 60; wait_line events open")
    # The component keeps the dead port open, so the new adapter is ttyUSB1: it is given a second
    # to be told more than once.
    replug(context, "ORV24A04")
    context.guest(". /lib/vm.sh; wait_line events gone; sleep 1")
    events = context.guest(". /lib/vm.sh; finish events")
    expect(events.count("gone\n") == 1 and "gone 1 times" in events,
           "the component was not told once that the line went:\n" + events)


def slave_serves_again(context):
    context.guest(". /lib/vm.sh; start slave kestrion-slave --device ttyUSB0; wait_open slave /dev/ttyUSB0")
    ask(context, 2)
    port = replug(context, "ORV24A03")
    expect(port == "ttyUSB0", "the new adapter is %s: the slave kept the old one open" % port)
    context.guest(". /lib/vm.sh; wait_line slave 'has gone away'")
    ask(context, 10)
    slave = context.guest(". /lib/vm.sh; finish slave")
    expect("waiting for it to come back" in slave, "kestrion-slave said:\n" + slave)


def ask(context, seconds):
    """A host master's request to the guest's slave, asked until answered (up to seconds)."""
    deadline = time.monotonic() + seconds
    while True:
        cli = subprocess.run([context.program("kestrion-cli"), "--port", context.host_end(context.machine.adapter),
                              "--timeout", "300", *REQUEST.split()], capture_output=True, text=True, timeout=30)
        if cli.returncode == 0:
            return
        expect(time.monotonic() < deadline, "kestrion-slave on ttyUSB0 does not answer:\n%s%s\n%s"
               % (cli.stdout, cli.stderr, context.guest("cat /tmp/slave.log")))


def check(context):
    took = cli_exits_and_watch_sees(context)
    slave_serves_again(context)
    component_told_once(context)
    print("vm:   kestrion-cli exited %.0f ms after the adapter was pulled" % (took * 1000))
