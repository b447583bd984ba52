#!/usr/bin/env python3
"""kestrion-cli ends its replies where its reply gatherer says (the rules themselves, on set
times, are reply_gatherer_test's): at the known length once the check code holds, else (and with
--expect) at the window's 50 ms of silence. A scripted slave on a pseudo-terminal pair answers each
request with the bytes of a case in one write, so that no outcome hangs on a byte coming within
50 ms of another, which a loaded machine cannot promise: a reply cut at its length leaves the
bytes behind it out and they are told as late; one cut by the silence takes them in.

Usage: cli_reply_end_test.py PATH-TO-kestrion-cli
"""
import os
import select
import shutil
import subprocess
import sys
import tempfile
import threading
import tty
import unittest

CLI = None  # set from the command line
RUN_TIMEOUT_S = 30  # a bound for failures only


def crc(data):
    value = 0xFFFF
    for b in data:
        value ^= b
        for _ in range(8):
            value = (value >> 1) ^ 0xA001 if value & 1 else value >> 1
    return bytes([value & 0xFF, value >> 8])


def frame(text):
    data = bytes.fromhex(text)
    return data + crc(data)


def hex_text(data):
    return "".join("%02X " % b for b in data)


class ScriptedSlave:
    """Answers every request with the bytes of `answer`, in one write."""

    def __init__(self, link, answer):
        self.master, far = os.openpty()
        tty.setraw(far)
        self.far = far
        self.link = link
        os.symlink(os.ttyname(far), link)
        self.answer = answer
        self.stopping = False
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        while not self.stopping:
            ready, _, _ = select.select([self.master], [], [], 0.1)
            if not ready:
                continue
            # The request: what comes until 10 ms pass without a byte.
            while select.select([self.master], [], [], 0.01)[0]:
                os.read(self.master, 256)
            os.write(self.master, self.answer)

    def close(self):
        self.stopping = True
        self.thread.join()
        os.unlink(self.link)
        os.close(self.master)
        os.close(self.far)


class CliReplyEndTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="cli-reply-end-")
        self.port = os.path.join(self.folder, "COM1")

    def tearDown(self):
        shutil.rmtree(self.folder)

    def run_cli(self, answer, *args):
        slave = ScriptedSlave(self.port, answer)
        try:
            run = subprocess.run([CLI, "--port", self.port, *args], stdin=subprocess.DEVNULL, capture_output=True,
                                 text=True, timeout=RUN_TIMEOUT_S)
        finally:
            slave.close()
        return run

    def test_where_the_reply_ends(self):
        # Each case runs two requests: what followed the first reply and was not in it is dropped
        # before the second, and told.
        reply = frame("01 03 02 00 2A")
        bad = reply[:-1] + b"\x00"
        cases = [
            ("a reply of the length the request implies ends there, what follows is not in it",
             ["01 03 00 00 00 01"], reply + b"\xFF\xFF", hex_text(reply), 2),
            ("an exception reply ends after its 5 bytes, also to a function the length rules do not know",
             ["01 41"], frame("01 C1 01") + b"\x01\x02\x03", hex_text(frame("01 C1 01")), 3),
            ("with --expect the silence ends it, as in the window",
             ["--expect", "20", "01 03 00 00 00 01"], reply + b"\xFF\xFF", hex_text(reply + b"\xFF\xFF") + "[数据校验失败]", 0),
            ("a reply whose check fails at its length waits for the silence and is shown with its check failure",
             ["01 03 00 00 00 01"], bad, hex_text(bad) + "[数据校验失败]", 0),
        ]
        for what, args, answer, rx, late in cases:
            with self.subTest(what):
                run = self.run_cli(answer, "--count", "2", "--interval", "200", *args)
                lines = run.stdout.splitlines()
                self.assertEqual(len(lines), 4, run.stdout + run.stderr)
                self.assertEqual(lines[1], "RX:" + rx, run.stderr)
                self.assertEqual(lines[3], "RX:" + rx, run.stderr)
                dropped = [line for line in run.stderr.splitlines() if "late bytes" in line]
                self.assertEqual(dropped[:1], ["kestrion-cli: dropped %d late bytes" % late] if late else [], run.stderr)


if __name__ == "__main__":
    CLI = sys.argv.pop(1)
    unittest.main()
