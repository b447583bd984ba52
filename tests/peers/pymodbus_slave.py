#!/usr/bin/python3
"""A Modbus RTU slave for the peer tests, on pymodbus (Debian's python3-pymodbus).

Usage: pymodbus_slave.py DEVICE [UNIT]

Serves unit UNIT (default 1) on the serial DEVICE at 9600 baud, 8N1, from tables whose content
the tests know:
  coils 0..31:             on at the even addresses (0, 2, 4, ...)
  discrete inputs 0..31:   on at the odd addresses
  holding registers 0..31: 0x1000 + address
  input registers 0..31:   0x2000 + address
Addresses 32 and above do not exist (exception 02).
"""
import logging
import sys

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.server import StartSerialServer
from pymodbus.transaction import ModbusRtuFramer

SIZE = 32


def main():
    device = sys.argv[1]
    unit = int(sys.argv[2]) if len(sys.argv) > 2 else 1
    store = ModbusSlaveContext(
        co=ModbusSequentialDataBlock(0, [a % 2 == 0 for a in range(SIZE)]),
        di=ModbusSequentialDataBlock(0, [a % 2 == 1 for a in range(SIZE)]),
        hr=ModbusSequentialDataBlock(0, [0x1000 + a for a in range(SIZE)]),
        ir=ModbusSequentialDataBlock(0, [0x2000 + a for a in range(SIZE)]),
        zero_mode=True,
    )
    context = ModbusServerContext(slaves={unit: store}, single=False)
    logging.basicConfig(level=logging.WARNING)
    print("serving", flush=True)
    StartSerialServer(context=context, framer=ModbusRtuFramer, port=device, baudrate=9600, bytesize=8,
                      parity="N", stopbits=1, timeout=0.005)


if __name__ == "__main__":
    main()
