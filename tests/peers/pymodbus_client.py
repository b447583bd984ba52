#!/usr/bin/python3
"""A pymodbus serial client (Debian's python3-pymodbus) for the bus peer test: a table of
requests against kestrion-slave serving address 1 from its default tables (coil i on when i is
even, discrete input i on when i is a multiple of 3, holding register i = i, input register i =
0x1000 + i), and a broadcast write followed by a read as soon as pymodbus sends it.

Usage: pymodbus_client.py DEVICE BAUD PARITY(N|E|O) STOPBITS
Prints one line per case; exit status 1 when any case failed.
"""
import sys

from pymodbus.client import ModbusSerialClient
from pymodbus.transaction import ModbusRtuFramer


def main():
    device, baud, parity, stopbits = sys.argv[1], int(sys.argv[2]), sys.argv[3], int(sys.argv[4])
    client = ModbusSerialClient(port=device, framer=ModbusRtuFramer, baudrate=baud, bytesize=8, parity=parity,
                                stopbits=stopbits, timeout=1, retries=0, broadcast_enable=True)
    if not client.connect():
        print("FAILED: cannot open", device)
        return 1

    def exception_code(reply):
        return getattr(reply, "exception_code", None)

    cases = [
        ("FC1 read 10 coils from 10", lambda: client.read_coils(10, 10, slave=1).bits[:10],
         [True, False] * 5),
        ("FC2 read 6 inputs", lambda: client.read_discrete_inputs(0, 6, slave=1).bits[:6],
         [True, False, False, True, False, False]),
        ("FC3 read 3 holding registers from 100", lambda: client.read_holding_registers(100, 3, slave=1).registers,
         [100, 101, 102]),
        ("FC4 read 2 input registers from 5", lambda: client.read_input_registers(5, 2, slave=1).registers,
         [0x1005, 0x1006]),
        ("FC6 write register 22", lambda: client.write_register(22, 0xBEEF, slave=1).value, 0xBEEF),
        ("FC16 write 2 registers", lambda: client.write_registers(33, [1, 2], slave=1).count, 2),
        ("FC15 write 3 coils", lambda: client.write_coils(50, [False, False, True], slave=1).count, 3),
        ("FC5 write coil 51 on", lambda: client.write_coil(51, True, slave=1).value, True),
        ("read back", lambda: client.read_holding_registers(33, 2, slave=1).registers, [1, 2]),
        ("exception 02 past address 9999", lambda: exception_code(client.read_holding_registers(9999, 2, slave=1)), 2),
        ("exception 03 for 126 registers", lambda: exception_code(client.read_holding_registers(0, 126, slave=1)), 3),
        # pymodbus sends its next request a few ms after a broadcast.
        # A broadcast has no reply: pymodbus returns a text saying so.
        ("broadcast write", lambda: isinstance(client.write_register(23, 0x5A14, slave=0), bytes), True),
        ("then a read at once", lambda: client.read_holding_registers(23, 1, slave=1).registers, [0x5A14]),
    ]
    failures = 0
    for name, run, want in cases:
        try:
            got = run()
        except Exception as error:  # pylint: disable=broad-except
            got = error
        ok = got == want
        failures += not ok
        print(("ok: " if ok else "FAILED: ") + name + ("" if ok else f" (got {got!r}, expected {want!r})"))
    client.close()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
