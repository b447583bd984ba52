#!/usr/bin/env python3
"""orvane-bus as a program: its members' symlinks, bytes from one member reaching every other at
the line's pace, collisions and noise, what a closed member misses, the end by SIGINT and
SIGTERM, and the refusals of a bad command line (status 2, one line, nothing left behind).

Usage: orvane_bus_test.py PATH-TO-orvane-bus
"""
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

BUS = None  # set from the command line
START_TIMEOUT_S = 20  # bounds for failures only
READ_TIMEOUT_S = 10


class Bus:
    """orvane-bus with its members linked in a scratch folder."""

    def __init__(self, folder, members, *options, user=(), program=None, env=None):
        self.folder = folder
        self.members = members
        self.process = subprocess.Popen(["setpriv", "--pdeathsig", "TERM", *user, program or BUS, "--members", str(members),
                                         "--link", folder, *options], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE, text=True, env=env)
        deadline = time.monotonic() + START_TIMEOUT_S
        while not all(os.path.islink(self.path(m)) for m in range(1, members + 1)):
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.process.kill()
                raise RuntimeError("orvane-bus did not start: " + self.process.communicate()[1])
            time.sleep(0.02)

    def path(self, member):
        return os.path.join(self.folder, str(member))

    def open(self, member):
        # As a program opens a port: without flushing what the pair may hold (the bus makes
        # each member raw itself).
        return os.open(self.path(member), os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)

    def stop(self, signum=signal.SIGTERM):
        self.process.send_signal(signum)
        try:
            self.process.communicate(timeout=START_TIMEOUT_S)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.communicate()
        return self.process.returncode


def read_bytes(fd, count, timeout=READ_TIMEOUT_S):
    """Reads until count bytes came or timeout passed without one; returns them and when the last came."""
    data, last = b"", None
    while len(data) < count:
        ready, _, _ = select.select([fd], [], [], timeout)
        if not ready:
            break
        data += os.read(fd, count - len(data))
        last = time.monotonic()
    return data, last


def quiet_for(fd, seconds):
    """Whatever fd gives within seconds."""
    ready, _, _ = select.select([fd], [], [], seconds)
    return os.read(fd, 4096) if ready else b""


class OrvaneBusTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="orvane-bus-test-")
        self.bus = None
        self.fds = []

    def tearDown(self):
        for fd in self.fds:
            os.close(fd)
        if self.bus:
            self.bus.stop()
        shutil.rmtree(self.folder)

    def start(self, members, *options):
        self.bus = Bus(os.path.join(self.folder, "bus"), members, *options)
        return self.bus

    def open(self, member):
        fd = self.bus.open(member)
        self.fds.append(fd)
        return fd

    def test_a_write_reaches_every_other_member_at_the_lines_pace(self):
        self.start(3, "--baud", "9600")
        one, two, three = (self.open(m) for m in (1, 2, 3))
        data = bytes(range(100))
        written = time.monotonic()
        os.write(one, data)
        got2, last2 = read_bytes(two, len(data))
        got3, _ = read_bytes(three, len(data))
        self.assertEqual(got2, data)
        self.assertEqual(got3, data)
        # 100 characters of 10 bits at 9600 baud take 104 ms on a line.
        self.assertGreaterEqual(last2 - written, 0.100)
        self.assertEqual(quiet_for(one, 0.2), b"", "the writer does not hear itself")

    def test_a_member_opened_as_soon_as_it_appears_hears_the_line(self):
        # A program may open a member the moment its symlink is there, before the bus has begun
        # to watch it. Each start gives that moment one chance: opened in a tight loop, the last
        # member was missed in about half the starts while the bus knew opens only by its watch.
        for start in range(20):
            with self.subTest(start=start):
                folder = os.path.join(self.folder, "eager%d" % start)
                process = subprocess.Popen([BUS, "--members", "2", "--link", folder, "--baud", "115200"],
                                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                fds = {}
                try:
                    deadline = time.monotonic() + START_TIMEOUT_S
                    while len(fds) < 2 and time.monotonic() < deadline:
                        for member in {1, 2} - fds.keys():
                            try:
                                fds[member] = os.open(os.path.join(folder, str(member)), os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
                            except OSError:
                                pass
                    self.assertEqual(len(fds), 2, "orvane-bus made no members")
                    os.write(fds[1], b"\x01\x02\x03")
                    self.assertEqual(read_bytes(fds[2], 3)[0], b"\x01\x02\x03")
                finally:
                    for fd in fds.values():
                        os.close(fd)
                    process.terminate()
                    process.wait()

    def test_a_silence_between_writes_stays(self):
        self.start(2, "--baud", "115200")
        one, two = self.open(1), self.open(2)
        os.write(one, b"\x01\x02")
        first, at_first = read_bytes(two, 2)
        time.sleep(0.05)
        os.write(one, b"\x03")
        second, at_second = read_bytes(two, 1)
        self.assertEqual(first + second, b"\x01\x02\x03")
        self.assertGreaterEqual(at_second - at_first, 0.05)

    def test_two_members_at_once_collide(self):
        self.start(3, "--baud", "9600")
        one, two, three = (self.open(m) for m in (1, 2, 3))
        os.write(one, b"\x55" * 50)
        os.write(two, b"\x0F" * 50)  # written within a few characters of the first: the two overlap
        got, _ = read_bytes(three, 100)
        self.assertEqual(len(got), 100)
        garbled = sum(1 for b in got if b not in (0x55, 0x0F))
        self.assertGreaterEqual(garbled, 80, got.hex())

    def test_noise_changes_bytes(self):
        self.start(2, "--baud", "115200", "--noise", "1", "--seed", "1")
        one, two = self.open(1), self.open(2)
        os.write(one, b"\x00\x5A")
        self.assertEqual(read_bytes(two, 2)[0], b"\xFF\xA5")

    def test_a_closed_member_misses_what_passed_by(self):
        self.start(2, "--baud", "115200")
        one = self.open(1)
        os.write(one, b"stale")
        time.sleep(0.2)  # long gone from the line: 5 characters take 0.5 ms
        two = self.open(2)  # never opened before
        self.assertEqual(quiet_for(two, 0.2), b"")
        os.write(one, b"fresh")
        self.assertEqual(read_bytes(two, 5)[0], b"fresh")
        # Its program leaves; what passes meanwhile is not kept for the next one, who is heard.
        os.close(two)
        self.fds.remove(two)
        os.write(one, b"gone")
        time.sleep(0.2)
        two = self.open(2)
        self.assertEqual(quiet_for(two, 0.2), b"")
        os.write(two, b"back")
        self.assertEqual(read_bytes(one, 4)[0], b"back")

    def test_sigint_and_sigterm_end_it_and_remove_the_links(self):
        for signum in (signal.SIGINT, signal.SIGTERM):
            bus = self.start(2)
            self.assertEqual(bus.stop(signum), 0)
            self.assertEqual(os.listdir(bus.folder), [])
            self.bus = None

    def test_bad_command_lines_are_refused_with_one_line(self):
        taken = os.path.join(self.folder, "taken")
        os.makedirs(taken)
        open(os.path.join(taken, "2"), "w").close()
        cases = [
            (["--members", "1", "--link", self.folder + "/a"], "--members must be a number from 2 to 32"),
            (["--members", "33", "--link", self.folder + "/a"], "--members must be a number from 2 to 32"),
            (["--members", "2"], "--link DIR is required"),
            (["--link", self.folder + "/a"], "--members N is required"),
            (["--members", "2", "--link", self.folder + "/a", "--noise", "1.5"], "--noise must be a rate from 0 to 1"),
            (["--members", "2", "--link", self.folder + "/a", "--baud", "x"], "--baud"),
            (["--members", "2", "--link", self.folder + "/a", "--what"], "unknown option '--what'"),
            (["--members", "3", "--link", taken], taken + "/2 already exists"),
        ]
        for args, message in cases:
            run = subprocess.run([BUS, *args], stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                 timeout=START_TIMEOUT_S)
            self.assertEqual(run.returncode, 2, args)
            self.assertEqual(run.stdout, "", args)
            lines = run.stderr.splitlines()
            self.assertEqual(len(lines), 1, run.stderr)
            self.assertIn(message, lines[0])
        self.assertFalse(os.path.exists(self.folder + "/a"))
        self.assertEqual(os.listdir(taken), ["2"], "the member made before the fault is removed")

    def reachable_copy(self):
        """The program and the project's libraries it loads, copied where any user reaches them (a
        build tree in root's home folder is out of nobody's reach); returns the program and the
        libraries' folder."""
        place = os.path.join(self.folder, "program")
        os.mkdir(place)
        os.chmod(place, 0o755)
        shutil.copy2(BUS, place)
        for line in subprocess.run(["ldd", BUS], capture_output=True, text=True, check=True).stdout.splitlines():
            _, arrow, where = line.partition("=>")
            if arrow and "libOrvane" in line:
                shutil.copy2(where.split()[0], place)
        return os.path.join(place, os.path.basename(BUS)), place

    @unittest.skipUnless(os.geteuid() == 0, "needs root to become another user")
    def test_an_unprivileged_user_runs_it(self):
        # Pseudo-terminals need no privilege: the bus runs as nobody, its members are its own.
        os.chmod(self.folder, 0o777)
        program, libraries = self.reachable_copy()
        self.bus = Bus(os.path.join(self.folder, "bus"), 2, user=("--reuid=nobody", "--regid=nogroup", "--clear-groups"),
                       program=program, env=dict(os.environ, LD_LIBRARY_PATH=libraries))
        self.assertNotEqual(os.stat(os.path.realpath(self.bus.path(1))).st_uid, 0)
        one, two = self.open(1), self.open(2)
        os.write(one, b"\x01\x02")
        self.assertEqual(read_bytes(two, 2)[0], b"\x01\x02")

    def test_help_goes_to_stdout(self):
        run = subprocess.run([BUS, "--help"], capture_output=True, text=True, timeout=START_TIMEOUT_S)
        self.assertEqual(run.returncode, 0)
        self.assertIn("Usage: orvane-bus --members N --link DIR", run.stdout)
        self.assertEqual(run.stderr, "")


if __name__ == "__main__":
    BUS = sys.argv.pop(1)
    unittest.main()
