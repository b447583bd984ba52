"""What every check is given: the machine, the host's programs of the build, and the host
programs a check starts (stopped after each check)."""

import os
import subprocess
import termios
import time


class CheckFailed(Exception):
    pass


def expect(condition, message):
    if not condition:
        raise CheckFailed(message)


class Context:
    def __init__(self, machine, build, work):
        self.machine = machine
        self.build = build
        self.work = work
        self.started = []

    def program(self, name):
        """A host program of the build: kestrion-cli, kestrion-slave."""
        return os.path.join(self.build, {"kestrion-cli": "tool/cli", "kestrion-slave": "tool/slave"}[name], name)

    def guest(self, command, timeout=60, want=0):
        """Runs a command in the guest; fails the check unless it exits with want."""
        status, output = self.machine.run(command, timeout)
        expect(status == want, "guest: `%s` gave status %d, not %d:\n%s" % (command, status, want, output))
        return output

    def start_host(self, args, log_name):
        """Starts a host program that runs until the check ends; its output goes to a log."""
        log = open(os.path.join(self.work, log_name), "w")
        process = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
        self.started.append(process)
        return process

    def wait_open(self, process, path, timeout=10):
        """Waits until a host program has the given device open."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            expect(process.poll() is None, "%s ended with status %s" % (process.args[0], process.returncode))
            try:
                fds = os.listdir("/proc/%d/fd" % process.pid)
                if any(os.readlink("/proc/%d/fd/%s" % (process.pid, fd)) == path for fd in fds):
                    return
            except FileNotFoundError:
                pass
            time.sleep(0.02)
        raise CheckFailed("%s did not open %s within %s s" % (process.args[0], path, timeout))

    def host_end(self, chardev):
        """The host's end of a chardev, with what the guest sent before dropped."""
        termios.tcflush(self.machine.held[chardev], termios.TCIFLUSH)
        return self.machine.ptys[chardev]

    def host_log(self, log_name):
        with open(os.path.join(self.work, log_name), errors="replace") as f:
            return f.read()

    def stop_host_programs(self):
        for process in self.started:
            if process.poll() is None:
                process.terminate()
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        self.started.clear()
