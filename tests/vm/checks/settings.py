"""Check 3: the line settings reach the kernel's drivers. While kestrion-slave has the port open,
stty in the guest reads back the speed, parity, data bits and stop bits asked, on the 8250 and
on the FTDI adapter; a rate the driver cannot make gives exit status 2."""

from checks.context import expect

# (baud, parity, data bits, stop bits) and the stty flags they give.
LINES = [
    (("9600", "none", "8", "1"), ["-parenb", "cs8", "-cstopb"]),
    (("19200", "even", "8", "1"), ["parenb", "-parodd", "cs8", "-cstopb"]),
    (("115200", "none", "8", "1"), ["-parenb", "cs8", "-cstopb"]),
    (("1200", "odd", "7", "2"), ["parenb", "parodd", "cs7", "cstopb"]),
]
PORTS = ["ttyS1", "ttyUSB0"]
# Above what either driver makes: the 8250 here clips to 115200, the FTDI chip falls back to 9600.
REFUSED_RATE = "4000000"


def read_back(context, port, line):
    baud, parity, data_bits, stop_bits = line
    output = context.guest(". /lib/vm.sh; start slave kestrion-slave --device %s --baud %s --parity %s "
                           "--data-bits %s --stop-bits %s; wait_open slave /dev/%s && stty -a -F /dev/%s; "
                           "status=$?; finish slave >/dev/null; exit $status"
                           % (port, baud, parity, data_bits, stop_bits, port, port))
    return output


def check(context):
    for port in PORTS:
        for line, flags in LINES:
            shown = read_back(context, port, line)
            words = shown.replace(";", " ").split()
            where = "%s at %s: stty shows\n%s" % (port, " ".join(line), shown)
            expect("speed %s baud" % line[0] in shown, where)
            for flag in flags:
                expect(flag in words, "%s (wanted %s)" % (where, flag))
        before = context.guest("stty -F /dev/%s speed" % port)
        refused = context.guest("kestrion-slave --device %s --baud %s" % (port, REFUSED_RATE), want=2)
        expect(REFUSED_RATE in refused, "%s: the refusal does not name the rate:\n%s" % (port, refused))
        after = context.guest("stty -F /dev/%s speed" % port)
        expect(after == before, "%s: a refused rate left the speed at %s, not %s" % (port, after, before))
