#!/usr/bin/env python3
"""kestrion-slave against a Modbus master we did not write: mbpoll (Debian's package, built on
libmodbus). The simulator runs on its own pseudo-terminal with a symlink; mbpoll opens the
symlink, reads and writes the four tables and must see what the simulator holds.

Usage: kestrion_slave_mbpoll_test.py PATH-TO-kestrion-slave
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import unittest

SLAVE = None  # set from the command line
MBPOLL_TIMEOUT_S = 20  # a bound for failures only
START_TIMEOUT_S = 20


class SlaveProcess:
    """kestrion-slave on a pseudo-terminal linked at link, its stderr collected line by line."""

    def __init__(self, link, *options):
        self.link = link
        # Should this test be killed (a time-out), the slave gets SIGTERM and does not outlive it.
        self.process = subprocess.Popen(["setpriv", "--pdeathsig", "TERM", SLAVE, "--pty", link, *options],
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                        text=True)
        self.lines = []
        self.changed = threading.Condition()
        self.reader = threading.Thread(target=self._collect, daemon=True)
        self.reader.start()
        if not self.wait_for_line(lambda line: " on " + link + " " in line, START_TIMEOUT_S):
            self.kill()
            raise RuntimeError("kestrion-slave did not start:\n" + self.log())

    def _collect(self):
        for line in self.process.stderr:
            with self.changed:
                self.lines.append(line.rstrip("\n"))
                self.changed.notify_all()
        with self.changed:
            self.changed.notify_all()

    def wait_for_line(self, predicate, timeout):
        with self.changed:
            return self.changed.wait_for(lambda: any(map(predicate, self.lines)) or self.process.poll() is not None,
                                         timeout) and any(map(predicate, self.lines))

    def log(self):
        with self.changed:
            return "\n".join(self.lines)

    def stop(self, signum):
        """Sends signum and returns the exit status."""
        self.process.send_signal(signum)
        try:
            status = self.process.wait(timeout=START_TIMEOUT_S)
        except subprocess.TimeoutExpired:
            self.kill()
            raise
        self.reader.join(timeout=START_TIMEOUT_S)
        self.process.stderr.close()
        return status

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.reader.join(timeout=START_TIMEOUT_S)
        self.process.stderr.close()


def mbpoll(link, *options, address=1, write=()):
    """Runs one poll of mbpoll over link, or one write of the values in write; returns (exit
    status, stdout, stderr)."""
    command = ["mbpoll", "-m", "rtu", "-a", str(address), "-b", "9600", "-P", "none", "-1", *options, link,
               *map(str, write)]
    done = subprocess.run(command, capture_output=True, text=True, timeout=MBPOLL_TIMEOUT_S)
    return done.returncode, done.stdout, done.stderr


def values(stdout):
    """mbpoll's "[reference]: value" lines as {reference: value text}."""
    return {int(ref): value for ref, value in re.findall(r"^\[(\d+)\]:\s+(\S+)\s*$", stdout, re.M)}


class MbpollAgainstSlave(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if shutil.which("mbpoll") is None:
            raise RuntimeError("mbpoll is not installed: scripts/install-deps.sh installs it")
        cls.dir = tempfile.TemporaryDirectory(prefix="kestrion-slave-test-")
        cls.link = os.path.join(cls.dir.name, "ports", "COM1")
        try:
            cls.slave = SlaveProcess(cls.link, "--verbose")
        except Exception:
            cls.dir.cleanup()
            raise

    @classmethod
    def tearDownClass(cls):
        status = cls.slave.stop(signal.SIGTERM)
        log = cls.slave.log()
        cls.dir.cleanup()
        if status != 0 or "Sanitizer" in log:
            raise AssertionError("kestrion-slave ended with status %d:\n%s" % (status, log))

    def read(self, *args):
        status, out, err = mbpoll(self.link, *args)
        self.assertEqual(status, 0, err)
        return values(out)

    def write(self, *options, values):
        status, out, err = mbpoll(self.link, *options, write=values)
        self.assertEqual(status, 0, err)
        self.assertIn("Written", out)

    def test_holding_registers_hold_their_address(self):
        self.assertEqual(self.read("-t", "4", "-r", "1", "-c", "5"), {1: "0", 2: "1", 3: "2", 4: "3", 5: "4"})
        self.assertEqual(self.read("-t", "4", "-0", "-r", "9995", "-c", "5"), {r: str(r) for r in range(9995, 10000)})
        self.assertEqual(self.read("-t", "4", "-r", "5001", "-c", "125"), {r: str(r - 1) for r in range(5001, 5126)})

    def test_input_registers_hold_0x1000_plus_their_address(self):
        self.assertEqual(self.read("-t", "3", "-r", "1", "-c", "4"), {1: "4096", 2: "4097", 3: "4098", 4: "4099"})
        self.assertEqual(self.read("-t", "3:hex", "-0", "-r", "9999"), {9999: "0x370F"})

    def test_coils_are_on_at_even_addresses(self):
        self.assertEqual(self.read("-t", "0", "-0", "-r", "0", "-c", "20"), {a: "1" if a % 2 == 0 else "0" for a in range(20)})

    def test_discrete_inputs_are_on_at_multiples_of_three(self):
        self.assertEqual(self.read("-t", "1", "-0", "-r", "3", "-c", "20"),
                         {a: "1" if a % 3 == 0 else "0" for a in range(3, 23)})

    def test_registers_written_are_read_back(self):
        self.write("-t", "4", "-0", "-r", "100", values=[4321])            # function 6
        self.write("-t", "4", "-0", "-r", "201", values=[11, 22, 33])    # function 16
        self.assertEqual(self.read("-t", "4", "-0", "-r", "100"), {100: "4321"})
        self.assertEqual(self.read("-t", "4", "-0", "-r", "200", "-c", "5"),
                         {200: "200", 201: "11", 202: "22", 203: "33", 204: "204"})
        # Input registers are another table and stay as they were.
        self.assertEqual(self.read("-t", "3", "-0", "-r", "201"), {201: str(0x1000 + 201)})

    def test_coils_written_are_read_back(self):
        self.write("-t", "0", "-0", "-r", "300", values=[0])               # function 5
        self.write("-t", "0", "-0", "-r", "401", values=[0, 1, 1, 0, 1])  # function 15
        self.assertEqual(self.read("-t", "0", "-0", "-r", "299", "-c", "3"), {299: "0", 300: "0", 301: "0"})
        self.assertEqual(self.read("-t", "0", "-0", "-r", "400", "-c", "7"),
                         {400: "1", 401: "0", 402: "1", 403: "1", 404: "0", 405: "1", 406: "1"})
        self.assertEqual(self.read("-t", "1", "-0", "-r", "403"), {403: "0"})  # discrete inputs stay

    def test_addresses_past_the_tables_get_exception_02(self):
        for table in ("0", "1", "3", "4"):
            with self.subTest(read=table):
                status, _, err = mbpoll(self.link, "-t", table, "-r", "10001")
                self.assertNotEqual(status, 0)
                self.assertIn("Illegal data address", err)
        for table in ("0", "4"):
            with self.subTest(write=table):
                status, _, err = mbpoll(self.link, "-t", table, "-0", "-r", "9999", write=[1, 1])
                self.assertNotEqual(status, 0)
                self.assertIn("Illegal data address", err)
        self.assertTrue(self.slave.wait_for_line(
            lambda line: line.startswith("kestrion-slave: 01 03 27 10 00 01 8F 7B -> 01 83 02 C0 F1 (exception 02"), 5),
            self.slave.log())

    def test_another_slave_address_gets_no_reply(self):
        status, _, err = mbpoll(self.link, "-o", "0.3", "-t", "4", "-r", "1", address=2)
        self.assertNotEqual(status, 0)
        self.assertIn("timed out", err)
        self.assertTrue(self.slave.wait_for_line(lambda line: line.endswith("-> ignored: another address"), 5),
                        self.slave.log())


class SlaveCommandLine(unittest.TestCase):
    def run_slave(self, *args):
        return subprocess.run([SLAVE, *args], capture_output=True, text=True, timeout=START_TIMEOUT_S,
                              env=dict(os.environ, LANG="C", LC_ALL="C"))

    def test_help_usage_errors_and_ports_that_do_not_open(self):
        done = self.run_slave("--help")
        self.assertEqual(done.returncode, 0)
        self.assertIn("Usage: kestrion-slave", done.stdout)
        done = self.run_slave("--device", "ttyUSB0", "--address", "0")
        self.assertEqual((done.returncode, done.stderr.strip()),
                         (2, "kestrion-slave: --address must be a number from 1 to 247 (--help tells the options)"))
        done = self.run_slave("--device", "/nonexistent/ttyX")
        self.assertEqual(done.returncode, 1)
        self.assertIn("/nonexistent/ttyX", done.stderr)
        self.assertIn("Cannot open", done.stderr)
        with tempfile.TemporaryDirectory(prefix="kestrion-slave-test-") as folder:
            taken = os.path.join(folder, "COM1")
            with open(taken, "w") as f:
                f.write("not a port")
            done = self.run_slave("--pty", taken)
            self.assertEqual(done.returncode, 1)
            self.assertIn(taken + " already exists", done.stderr)
            with open(taken) as f:
                self.assertEqual(f.read(), "not a port")


class SlaveStops(unittest.TestCase):
    def test_interrupt_removes_the_link_and_exits_0(self):
        with tempfile.TemporaryDirectory(prefix="kestrion-slave-test-") as folder:
            link = os.path.join(folder, "COM7")
            slave = SlaveProcess(link, "--address", "7")
            try:
                self.assertTrue(os.path.islink(link))
                status, out, err = mbpoll(link, "-t", "4", "-r", "8", address=7)
                self.assertEqual((status, values(out)), (0, {8: "7"}), err)
            finally:
                status = slave.stop(signal.SIGINT)
            self.assertEqual(status, 0, slave.log())
            self.assertFalse(os.path.lexists(link))
            self.assertNotIn("Sanitizer", slave.log())


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    SLAVE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
