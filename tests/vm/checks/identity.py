"""Check 1: orvane-comminfo describes the FTDI adapter from the kernel's own sysfs (ids, the
serial number QEMU was given, maker, product, driver) and lists the 8250's ports."""

import json

from checks.context import CheckFailed, expect


def check(context):
    serial = context.machine.ADAPTER_SERIAL
    table = context.guest("orvane-comminfo")
    rows = {line.split()[0]: line for line in table.splitlines() if line.startswith("  tty")}
    expect({"ttyS0", "ttyS1", "ttyUSB0"} <= rows.keys(), "the table lacks a port:\n" + table)
    adapter = rows["ttyUSB0"].split()
    for field in ("/dev/ttyUSB0", "0403:6001", serial, "ftdi_sio", "QEMU"):
        expect(field in adapter, "the table's ttyUSB0 row lacks %s:\n%s" % (field, table))
    expect(rows["ttyUSB0"].rstrip().endswith("QEMU QEMU USB SERIAL"), "maker and product:\n" + table)
    for uart in ("ttyS0", "ttyS1"):
        expect(rows[uart].split()[2:3] == ["/dev/" + uart] and "serial" in rows[uart].split(),
               "the table's %s row:\n%s" % (uart, table))

    text = context.guest("orvane-comminfo --json")
    try:
        ports = {port["name"]: port for port in json.loads(text)}
    except (ValueError, KeyError, TypeError) as e:
        raise CheckFailed("--json is no list of ports (%s):\n%s" % (e, text))
    expect({"ttyS0", "ttyS1", "ttyUSB0"} <= ports.keys(), "--json lacks a port:\n" + text)
    want = {"device": "/dev/ttyUSB0", "vid": "0403", "pid": "6001", "serial": serial, "manufacturer": "QEMU",
            "product": "QEMU USB SERIAL", "driver": "ftdi_sio"}
    got = {key: ports["ttyUSB0"].get(key) for key in want}
    expect(got == want, "--json describes ttyUSB0 as %s, not %s" % (got, want))
    for uart in ("ttyS0", "ttyS1"):
        expect(ports[uart].get("device") == "/dev/" + uart and ports[uart].get("driver") == "serial",
               "--json describes %s as %s" % (uart, ports[uart]))
