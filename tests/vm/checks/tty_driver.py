"""Check 8: the device layer's and the engine's tests where a pseudo-terminal stands in for a
UART (settings read back, modem lines, a close while the read thread waits, every byte value
both ways), run in the guest on the 8250's ttyS1 (vm-tty-driver-test), with the far end on the
host sending back every byte it gets."""

import os
import select
import threading

from checks.context import expect


class Echo:
    """Sends back, on the host end of ttyS1, every byte that comes from the guest."""

    def __init__(self, fd):
        self.fd = fd
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self.run)
        self.thread.start()

    def run(self):
        while not self.stopping.is_set():
            ready, _, _ = select.select([self.fd], [], [], 0.05)
            if ready:
                data = os.read(self.fd, 4096)
                while data:
                    data = data[os.write(self.fd, data):]

    def stop(self):
        self.stopping.set()
        self.thread.join()


def check(context):
    context.host_end("uart1")  # drops what came before
    echo = Echo(context.machine.held["uart1"])
    try:
        status, output = context.machine.run("ORVANE_VM_PORT=/dev/ttyS1 vm-tty-driver-test --gtest_brief=1", 120)
    finally:
        echo.stop()
    expect(status == 0, "vm-tty-driver-test gave status %d:\n%s" % (status, output))
    expect("[  PASSED  ] 7 tests" in output, "vm-tty-driver-test did not pass its 7 tests:\n" + output)
