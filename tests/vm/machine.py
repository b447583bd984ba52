"""The emulated machine of the kernel-driver stage: QEMU with TCG, Debian's kernel and the test's
initramfs; the console (ttyS0) to a file, ttyS1 and the USB adapter (ttyUSB0) on host
pseudo-terminals that QEMU makes, the agent (ttyS2) and QEMU's monitor (QMP) on unix sockets.

Every host end is a pseudo-terminal or a socket of this machine: the host's own serial ports
are never opened."""

import ctypes
import json
import os
import re
import signal
import socket
import subprocess
import time
import tty


class MachineError(Exception):
    pass


def wait_until(predicate, timeout, what):
    """Polls predicate every 20 ms until it gives a true value, which it returns."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise MachineError("timed out waiting for " + what)
        time.sleep(0.02)


def die_with_parent():
    """In the child before QEMU starts: QEMU is killed when the stage ends, however it ends."""
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


def pty_backend():
    return {"type": "pty", "data": {}}


class Machine:
    ADAPTER_SERIAL = "ORV24A01"

    def __init__(self, kernel, initramfs, work, console_path):
        """work: a folder for the sockets and QEMU's own messages (qemu.log)."""
        self.console_path = console_path
        self.ptys = {}  # chardev id -> its pseudo-terminal
        self.held = {}  # chardev id -> the host end's descriptor, held open while it exists
        self.adapter = "usb0"  # the chardev of the USB adapter plugged in
        self.plugs = 0
        monitor_path = os.path.join(work, "qmp.sock")
        agent_path = os.path.join(work, "agent.sock")
        command = [
            "qemu-system-x86_64", "-accel", "tcg", "-smp", "2", "-m", "1024",
            "-nodefaults", "-no-user-config", "-display", "none", "-no-reboot",
            "-kernel", kernel, "-initrd", initramfs,
            "-append", "console=ttyS0 panic=-1 rdinit=/init",
            "-chardev", "file,id=console,path=" + self.console_path,
            "-device", "isa-serial,chardev=console,index=0",
            "-chardev", "pty,id=uart1",
            "-device", "isa-serial,chardev=uart1,index=1",
            "-chardev", "socket,id=agent,path=%s,server=on,wait=off" % agent_path,
            "-device", "isa-serial,chardev=agent,index=2",
            "-device", "qemu-xhci,id=xhci",
            "-chardev", "pty,id=usb0",
            "-device", "usb-serial,id=adapter-usb0,bus=xhci.0,chardev=usb0,serial=" + self.ADAPTER_SERIAL,
            "-qmp", "unix:%s,server=on,wait=off" % monitor_path,
        ]
        self.qemu = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=open(os.path.join(work, "qemu.log"), "w"),
                                     stderr=subprocess.STDOUT, preexec_fn=die_with_parent)
        wait_until(lambda: os.path.exists(monitor_path) and os.path.exists(agent_path), 10, "QEMU's sockets")
        self.monitor = self._connect(monitor_path)
        self.monitor_buffer = b""
        self._next_message(10)  # the greeting
        self.qmp("qmp_capabilities")
        for chardev in self.qmp("query-chardev"):
            if chardev["filename"].startswith("pty:"):
                self.ptys[chardev["label"]] = chardev["filename"][len("pty:"):]
        self.agent = self._connect(agent_path)
        self.agent_buffer = b""
        # The host ends are held from the start: QEMU notices an opener only about once a
        # second and drops what the guest sends before.
        for chardev in ("uart1", "usb0"):
            self.hold(chardev)

    @staticmethod
    def _connect(path):
        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        s.connect(path)
        return s

    def _read_until(self, sock, buffer, marker, timeout):
        deadline = time.monotonic() + timeout
        while marker not in buffer:
            left = deadline - time.monotonic()
            if left <= 0 or self.qemu.poll() is not None:
                raise MachineError("no %r from the machine within %s s; got %r" % (marker, timeout, buffer[-300:]))
            sock.settimeout(left)
            try:
                data = sock.recv(65536)
            except socket.timeout:
                continue
            if not data:
                raise MachineError("the machine closed its socket")
            buffer += data
        end = buffer.index(marker) + len(marker)
        return buffer[:end], buffer[end:]

    def _next_message(self, timeout):
        line, self.monitor_buffer = self._read_until(self.monitor, self.monitor_buffer, b"\n", timeout)
        return json.loads(line)

    def qmp(self, command, timeout=10, **arguments):
        """Runs a monitor command; returns what it returns (events that come meanwhile are
        passed over)."""
        self.monitor.sendall(json.dumps({"execute": command, "arguments": arguments}).encode() + b"\n")
        while True:
            message = self._next_message(timeout)
            if "error" in message:
                raise MachineError("%s: %s" % (command, message["error"].get("desc")))
            if "return" in message:
                return message["return"]

    def hold(self, chardev):
        """Opens the host end of a chardev's pseudo-terminal and keeps it open, raw (no echo back
        into the guest), until release."""
        fd = os.open(self.ptys[chardev], os.O_RDWR | os.O_NOCTTY)
        tty.setraw(fd)
        self.held[chardev] = fd

    def release(self, chardev):
        os.close(self.held.pop(chardev))

    def unplug_adapter(self):
        """Pulls the USB adapter out; its chardev goes with it."""
        self.qmp("device_del", id="adapter-" + self.adapter)

        def removed():
            try:
                self.qmp("chardev-remove", id=self.adapter)  # refused while the device holds it
                return True
            except MachineError:
                return False
        wait_until(removed, 5, "the adapter to go")
        self.release(self.adapter)

    def plug_adapter(self, serial):
        """Puts an adapter with the given serial number in, on a new pseudo-terminal whose host
        end is open before the adapter comes (QEMU attaches it only while the pty has an opener)."""
        self.plugs += 1
        self.adapter = "usb%d" % self.plugs
        self.ptys[self.adapter] = self.qmp("chardev-add", id=self.adapter, backend=pty_backend())["pty"]
        self.hold(self.adapter)
        self.qmp("device_add", driver="usb-serial", id="adapter-" + self.adapter, bus="xhci.0",
                 chardev=self.adapter, serial=serial)

    def change_chardev(self, chardev, backend):
        """Gives a chardev another backend (a QMP ChardevBackend) while its device stays; a pty
        backend's host end is held open again."""
        if chardev in self.held:
            self.release(chardev)
        returned = self.qmp("chardev-change", id=chardev, backend=backend)
        if backend["type"] == "pty":
            self.ptys[chardev] = returned["pty"]
            self.hold(chardev)

    def wait_ready(self, timeout=60):
        wait_until(lambda: "@@ ready" in self.console(), timeout, "the guest to boot")

    def run(self, command, timeout=60):
        """Runs a shell command in the guest; returns (status, output). Fails when it has not
        ended within timeout seconds."""
        deadline = time.monotonic() + timeout
        self.agent.sendall(command.encode() + b"\n")
        reply = b""
        while not re.search(rb"(^|\n)@@end \d+\n$", reply):
            try:
                line, self.agent_buffer = self._read_until(self.agent, self.agent_buffer, b"\n",
                                                           deadline - time.monotonic())
            except MachineError as e:
                raise MachineError("guest: `%s` did not end within %s s (%s); its output began:\n%s"
                                   % (command, timeout, e, reply[:2000].decode(errors="replace")))
            reply += line
        text = reply.decode(errors="replace")
        body, _, status = text.rstrip("\n").rpartition("@@end ")
        return int(status), body

    def console(self):
        with open(self.console_path, errors="replace") as f:
            return f.read()

    def console_tail(self, lines=40):
        return "\n".join(self.console().splitlines()[-lines:])

    def stop(self):
        if self.qemu.poll() is None:
            self.qemu.kill()
        self.qemu.wait()
        for fd in self.held.values():
            os.close(fd)
        self.held.clear()
