"""Commands run as a user runs them in a terminal: through bash, with stdout and stderr on one
pseudo-terminal, so that the lines come in the order the user sees them."""
import os
import pty
import select
import signal
import subprocess
import termios
import threading
import time

BOUND_S = 60  # a bound for failures only


def _terminal():
    """A pseudo-terminal pair whose near end passes the bytes as written (no CR added)."""
    master, slave = pty.openpty()
    attributes = termios.tcgetattr(slave)
    attributes[1] &= ~termios.OPOST
    termios.tcsetattr(slave, termios.TCSANOW, attributes)
    return master, slave


def _start(command, cwd, env):
    master, slave = _terminal()
    process = subprocess.Popen(["bash", "-c", command], stdin=subprocess.DEVNULL, stdout=slave, stderr=slave,
                               cwd=cwd, env=env, start_new_session=True)
    os.close(slave)
    return process, master


def _read(master, timeout):
    """Bytes now available, b"" when the terminal's near end is closed, None after the timeout."""
    if not select.select([master], [], [], timeout)[0]:
        return None
    try:
        return os.read(master, 4096)
    except OSError:  # EIO: every holder of the near end has gone
        return b""


def run(command, cwd, env):
    """(exit status, what the terminal showed); the status is None when the command did not end
    within the bound (it is then killed)."""
    process, master = _start(command, cwd, env)
    shown = bytearray()
    deadline = time.monotonic() + BOUND_S
    try:
        while True:
            data = _read(master, max(0.0, deadline - time.monotonic()))
            if not data:
                break
            shown += data
        if data is None:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
            return None, bytes(shown)
        return process.wait(BOUND_S), bytes(shown)
    finally:
        os.close(master)


class Background:
    """A command left running (a line ending in &): what it shows is gathered as it comes."""

    def __init__(self, command, cwd, env):
        self.process, self.master = _start(command, cwd, env)
        self.shown = bytearray()
        self.ended = False  # every holder of the terminal has gone: nothing more can come
        self.changed = threading.Condition()
        self.reader = threading.Thread(target=self._gather, daemon=True)
        self.reader.start()

    def _gather(self):
        while True:
            data = _read(self.master, None)
            with self.changed:
                if not data:
                    self.ended = True
                    self.changed.notify_all()
                    return
                self.shown += data
                self.changed.notify_all()

    def wait_until(self, predicate):
        """Waits until predicate(shown bytes, more may come) holds; False after the bound."""
        with self.changed:
            return self.changed.wait_for(lambda: predicate(bytes(self.shown), not self.ended), BOUND_S)

    def stop(self):
        """Sends it SIGTERM, as a user's kill does; its exit status, None when it did not end
        within the bound (it is then killed)."""
        try:
            os.killpg(self.process.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            status = self.process.wait(BOUND_S)
        except subprocess.TimeoutExpired:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
            status = None
        self.reader.join(BOUND_S)
        os.close(self.master)
        return status
