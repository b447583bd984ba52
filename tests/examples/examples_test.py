#!/usr/bin/env python3
"""The example programs run as their users run them: orvane-echo and orvane-packets on ports
named COM1 and COM2 in a private device directory (ORVANECOMM_DEVICE_DIR) that lead to
pseudo-terminal pairs, orvane-comminfo on a fake machine (a sysfs tree and a device directory).

Usage: examples_test.py orvane-echo|orvane-packets|orvane-comminfo PATH-TO-PROGRAM
"""
import json
import os
import select
import subprocess
import sys
import tempfile
import threading
import tty
import unittest

PROGRAM = None  # set from the command line
TIMEOUT_S = 30  # a bound for failures only


class PtyLine:
    """A pseudo-terminal pair: the test keeps the far end (the master); the program opens the near
    end by the name COM<n> in the device directory. The test also holds the near end open, so
    that the far end reads no end of file between the program's opens and closes."""

    def __init__(self, device_dir, name):
        self.master, self.slave = os.openpty()
        tty.setraw(self.slave)
        os.symlink(os.ttyname(self.slave), os.path.join(device_dir, name))

    def close(self):
        os.close(self.master)
        os.close(self.slave)

    def send(self, data):
        view = memoryview(data)
        while view:
            view = view[os.write(self.master, view):]

    def receive(self, n):
        """Up to n bytes from the far end, less when none come for TIMEOUT_S."""
        data = b""
        while len(data) < n and select.select([self.master], [], [], TIMEOUT_S)[0]:
            data += os.read(self.master, n - len(data))
        return data


class Relay:
    """Joins the far ends of two lines, as a null-modem cable joins two ports, until stopped."""

    def __init__(self, a, b):
        self.ends = {a.master: b.master, b.master: a.master}
        self.stop_read, self.stop_write = os.pipe()
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        while True:
            ready = select.select([*self.ends, self.stop_read], [], [])[0]
            if self.stop_read in ready:
                return
            for fd in ready:
                data = os.read(fd, 4096)
                while data:
                    data = data[os.write(self.ends[fd], data):]

    def stop(self):
        os.write(self.stop_write, b"x")
        self.thread.join(TIMEOUT_S)
        os.close(self.stop_read)
        os.close(self.stop_write)


class ExampleTest(unittest.TestCase):
    """A private device directory and the program's environment that names it."""

    def setUp(self):
        self.root = tempfile.TemporaryDirectory(prefix="orvane-example-test-")
        self.addCleanup(self.root.cleanup)
        self.device_dir = os.path.join(self.root.name, "dev")
        os.mkdir(self.device_dir)
        self.env = dict(os.environ, LANG="C", LC_ALL="C", ORVANECOMM_DEVICE_DIR=self.device_dir,
                        ORVANECOMM_SYSFS_ROOT=os.path.join(self.root.name, "sys"))

    def line(self, name):
        line = PtyLine(self.device_dir, name)
        self.addCleanup(line.close)
        return line

    def run_program(self, *args, stdin=subprocess.DEVNULL):
        return subprocess.run([PROGRAM, *args], stdin=stdin, capture_output=True, text=True, env=self.env,
                              timeout=TIMEOUT_S)

    def check_refusals(self, cases):
        """cases: (arguments, exit status, text the error output holds)."""
        for args, status, text in cases:
            with self.subTest(args=args):
                done = self.run_program(*args)
                self.assertEqual(done.returncode, status, done.stderr)
                self.assertIn(text, done.stderr)


class Echo(ExampleTest):
    def test_every_byte_comes_back_until_enter(self):
        far = self.line("COM1")
        program = subprocess.Popen([PROGRAM, "COM1"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, text=True, env=self.env)
        try:
            self.assertEqual(program.stdout.readline(), "Echoing on COM1\n")
            # Every byte value, the line-control and flow-control characters among them.
            payload = bytes(range(256)) * 8
            far.send(payload)
            self.assertEqual(far.receive(len(payload)), payload)
            out, err = program.communicate("\n", timeout=TIMEOUT_S)
        finally:
            if program.poll() is None:
                program.kill()
                program.communicate()
        self.assertEqual((program.returncode, out, err), (0, "Echoed %d bytes\n" % len(payload), ""))

    def test_refusals(self):
        self.check_refusals([
            ((), 2, "usage:"),
            (("ttyNONE",), 1, "ttyNONE"),  # no such device in the device directory
        ])


class Packets(ExampleTest):
    def test_packages_arrive_whole_across_a_null_modem_line(self):
        relay = Relay(self.line("COM1"), self.line("COM2"))
        self.addCleanup(relay.stop)
        done = self.run_program("COM1", "COM2", "5")
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertEqual(done.stdout.splitlines(),
                         ["received: package %d" % i for i in range(1, 6)] + ["5 of 5 packages received"])

    def test_refusals(self):
        self.line("COM1")
        self.check_refusals([
            (("COM1",), 2, "usage:"),
            (("COM1", "ttyNONE"), 1, "ttyNONE"),
        ])


class CommInfo(ExampleTest):
    def setUp(self):
        super().setUp()
        # A USB adapter as the kernel shows it, and COM5 as a user names it.
        usb = os.path.join(self.root.name, "sys", "devices", "usb", "ttyUSB0")
        os.makedirs(usb)
        tty_class = os.path.join(self.root.name, "sys", "class", "tty", "ttyUSB0")
        os.makedirs(tty_class)
        os.symlink(usb, os.path.join(tty_class, "device"))
        self.adapter = os.path.join(os.path.realpath(self.device_dir), "ttyUSB0")
        open(self.adapter, "w").close()
        os.symlink(self.adapter, os.path.join(self.device_dir, "COM5"))

    def test_json_lists_the_ports_in_the_library_order(self):
        done = self.run_program("--json")
        self.assertEqual(done.returncode, 0, done.stderr)
        ports = [(p["name"], p["port_no"], p["device"]) for p in json.loads(done.stdout)]
        self.assertEqual(ports, [("COM5", 5, self.adapter), ("ttyUSB0", 0, self.adapter)])

    def test_table_lists_the_ports_and_the_engine_messages_in_three_languages(self):
        done = self.run_program()
        self.assertEqual(done.returncode, 0, done.stderr)
        lines = done.stdout.splitlines()
        self.assertEqual(lines[0], "Serial ports (2):")
        self.assertEqual([line.split()[0] for line in lines[2:4]], ["COM5", "ttyUSB0"])
        messages = lines[lines.index("Engine messages:") + 1:]
        self.assertEqual([m.split()[0] for m in messages], ["1033", "2052", "1028"])
        self.assertEqual(len({m.split(None, 1)[1] for m in messages}), 3, messages)

    def test_table_shows_control_characters_from_the_adapter_escaped(self):
        # A product string that would clear the terminal and retitle it; JSON carries it as it is.
        product = "FT232R\x1b[2J\x1b]0;owned\x07 \x9b\u4e2d"
        usb = os.path.join(self.root.name, "sys", "devices", "usb")
        with open(os.path.join(usb, "idVendor"), "w") as f:
            f.write("0403\n")
        with open(os.path.join(usb, "product"), "w", encoding="utf-8") as f:
            f.write(product + "\n")
        done = self.run_program()
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("FT232R\\e[2J\\e]0;owned\\a \\u009b\u4e2d", done.stdout)
        self.assertNotIn("\x1b", done.stdout)
        self.assertNotIn("\x07", done.stdout)
        ports = json.loads(self.run_program("--json").stdout)
        self.assertEqual(ports[0]["product"], product)

    def test_refusals(self):
        self.check_refusals([
            (("--list",), 2, "usage: orvane-comminfo"),
            (("--json", "--watch"), 2, "usage: orvane-comminfo"),
        ])

    def test_help_tells_the_options(self):
        done = self.run_program("--help")
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        self.assertTrue(done.stdout.startswith("usage: orvane-comminfo [--json | --watch]\n"), done.stdout)


if __name__ == "__main__":
    cases = {"orvane-echo": Echo, "orvane-packets": Packets, "orvane-comminfo": CommInfo}
    if len(sys.argv) != 3 or sys.argv[1] not in cases:
        sys.exit(__doc__)
    PROGRAM = sys.argv[2]
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(cases[sys.argv[1]])
    sys.exit(0 if unittest.TextTestRunner(verbosity=2).run(suite).wasSuccessful() else 1)
