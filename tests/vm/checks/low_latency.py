"""Check 4: --low-latency reaches the drivers. While kestrion-slave runs with it, the FTDI
driver's latency timer (its sysfs file) reads 1 ms instead of its 16, and the 8250 port's flags
(serial core's sysfs file) hold ASYNC_LOW_LATENCY; without it neither changes."""

from checks.context import expect

TIMER = "/sys/bus/usb-serial/devices/ttyUSB0/latency_timer"
ASYNC_LOW_LATENCY = 1 << 13


def while_serving(context, port, option, path):
    """What path reads while kestrion-slave (with option) has the port open."""
    return context.guest(". /lib/vm.sh; start slave kestrion-slave --device %s %s; wait_open slave /dev/%s && "
                         "cat %s; status=$?; finish slave >/dev/null; exit $status"
                         % (port, option, port, path)).strip()


def check(context):
    expect(context.guest("echo 16 >%s && cat %s" % (TIMER, TIMER)).strip() == "16", "the timer cannot be reset")
    plain = while_serving(context, "ttyUSB0", "", TIMER)
    expect(plain == "16", "without --low-latency the latency timer reads %s, not 16" % plain)
    low = while_serving(context, "ttyUSB0", "--low-latency", TIMER)
    expect(low == "1", "with --low-latency the latency timer reads %s, not 1" % low)

    flags = "/sys/class/tty/ttyS1/flags"
    plain = int(while_serving(context, "ttyS1", "", flags), 16)
    expect(not plain & ASYNC_LOW_LATENCY, "without --low-latency ttyS1's flags are %#x" % plain)
    low = int(while_serving(context, "ttyS1", "--low-latency", flags), 16)
    expect(low & ASYNC_LOW_LATENCY, "with --low-latency ttyS1's flags are %#x, without ASYNC_LOW_LATENCY" % low)
