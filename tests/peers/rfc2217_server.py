#!/usr/bin/python3
"""A second RFC 2217 server for the network port tests, on pySerial's port manager
(serial.rfc2217.PortManager, Debian's python3-serial), serving one pseudo-terminal to one client
at a time on 127.0.0.1.

  rfc2217_server.py SERIAL PORTFILE LOG [--max-baud N] [--no-modem-lines]

SERIAL is the terminal served; the listening port is written to PORTFILE once it listens. The
modem lines are the script's own, since a terminal has none: SIGUSR1 raises CTS and DSR (a
second time lowers them), SIGUSR2 reports a break on the line. Every DTR, RTS and break setting
the client makes, and every purge, is written to LOG as "dtr 1", "rts 0", "break 1", "purge
receive"... With --max-baud, a baud
rate above N is refused (the server answers the rate it keeps). With --no-modem-lines, DTR and
RTS control is never answered, as ser2net does for a device without modem lines."""
import argparse
import os
import select
import signal
import socket
import sys

import serial
import serial.rfc2217 as rfc2217


class Port:
    """The terminal, with modem lines of the script's own and a limit on the baud rate."""

    def __init__(self, path, max_baud, log):
        object.__setattr__(self, "_serial", serial.Serial(path, 9600, timeout=0))
        object.__setattr__(self, "_max_baud", max_baud)
        object.__setattr__(self, "_log", log)
        object.__setattr__(self, "cts", False)
        object.__setattr__(self, "dsr", False)
        object.__setattr__(self, "ri", False)
        object.__setattr__(self, "cd", False)

    def reset_input_buffer(self):
        self._write_log("purge receive")
        self._serial.reset_input_buffer()

    def reset_output_buffer(self):
        self._write_log("purge transmit")
        self._serial.reset_output_buffer()

    def _write_log(self, line):
        self._log.write(line + "\n")
        self._log.flush()

    def __getattr__(self, name):
        return getattr(self._serial, name)

    def __setattr__(self, name, value):
        if name in ("dtr", "rts", "break_condition"):
            self._write_log("%s %d" % ("break" if name == "break_condition" else name, int(value)))
            return
        if name == "baudrate" and self._max_baud and value > self._max_baud:
            raise ValueError("baud rate %d above %d" % (value, self._max_baud))
        if name in ("cts", "dsr", "ri", "cd"):
            object.__setattr__(self, name, value)
            return
        setattr(self._serial, name, value)


class Connection:
    """The client's socket as the port manager writes to it."""

    def __init__(self, sock):
        self.sock = sock

    def write(self, data):
        self.sock.sendall(data)


def unanswered_modem_lines(send):
    """The manager's sending of answers, leaving out those to DTR and RTS control."""
    modem_lines = (rfc2217.SET_CONTROL_DTR_ON, rfc2217.SET_CONTROL_DTR_OFF, rfc2217.SET_CONTROL_RTS_ON,
                   rfc2217.SET_CONTROL_RTS_OFF)

    def answer(option, value=b""):
        if option == rfc2217.SERVER_SET_CONTROL and value[:1] in modem_lines:
            return
        send(option, value)

    return answer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("serial")
    parser.add_argument("portfile")
    parser.add_argument("log")
    parser.add_argument("--max-baud", type=int, default=0)
    parser.add_argument("--no-modem-lines", action="store_true")
    args = parser.parse_args()

    log = open(args.log, "a")
    port = Port(args.serial, args.max_baud, log)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    with open(args.portfile + ".tmp", "w") as f:
        f.write("%d\n" % listener.getsockname()[1])
    os.rename(args.portfile + ".tmp", args.portfile)

    # Signals only mark what to do; the loop does it.
    wake_r, wake_w = os.pipe()
    asked = []

    def on_signal(number, _frame):
        asked.append(number)
        os.write(wake_w, b"x")

    signal.signal(signal.SIGUSR1, on_signal)
    signal.signal(signal.SIGUSR2, on_signal)

    while True:
        connection, _ = listener.accept()
        manager = rfc2217.PortManager(port, Connection(connection))
        if args.no_modem_lines:
            manager.rfc2217_send_subnegotiation = unanswered_modem_lines(manager.rfc2217_send_subnegotiation)
        while True:
            ready, _, _ = select.select([connection, port.fileno(), wake_r], [], [])
            if wake_r in ready:
                os.read(wake_r, 64)
                while asked:
                    number = asked.pop(0)
                    if number == signal.SIGUSR1:
                        port.cts = port.dsr = not port.cts
                        manager.check_modem_lines()
                    else:
                        manager.rfc2217_send_subnegotiation(rfc2217.SERVER_NOTIFY_LINESTATE, bytes([0x10]))
            if connection in ready:
                data = connection.recv(4096)
                if not data:
                    break
                port.write(b"".join(manager.filter(data)))
            if port.fileno() in ready:
                try:
                    data = os.read(port.fileno(), 4096)
                except OSError:
                    data = b""
                if data:
                    connection.sendall(b"".join(manager.escape(data)))
        connection.close()


if __name__ == "__main__":
    sys.exit(main())
