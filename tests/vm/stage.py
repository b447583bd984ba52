"""Runs the checks of the kernel-driver stage on one boot of the emulated machine:

    stage.py BUILD KERNEL INITRAMFS [CHECK...]

One result line per check; a failure prints the reason and the guest console's tail. Exits 1
when a check failed."""

import os
import signal
import sys
import tempfile
import time
import traceback

from machine import Machine, MachineError
from checks import CHECKS, CheckFailed, Context


def main():
    # A termination (a time limit, Ctrl-C) unwinds, so that the host programs are stopped too.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("vm: terminated"))
    build, kernel, initramfs = sys.argv[1:4]
    wanted = sys.argv[4:] or [name for _, name, _ in CHECKS]
    unknown = set(wanted) - {name for _, name, _ in CHECKS}
    if unknown:
        sys.exit("vm: no such check: " + " ".join(sorted(unknown)))
    start = time.monotonic()
    failed = 0
    with tempfile.TemporaryDirectory(prefix="orvane-vm-") as work:
        machine = Machine(kernel, initramfs, work, os.path.join(build, "vm", "console.log"))
        try:
            machine.wait_ready()
            print("vm: booted in %.1f s" % (time.monotonic() - start), flush=True)
            context = Context(machine, build, work)
            for number, name, check in CHECKS:
                if name not in wanted:
                    continue
                began = time.monotonic()
                try:
                    check(context)
                    print("vm: check %d %s: ok (%.1f s)" % (number, name, time.monotonic() - began), flush=True)
                except Exception as e:  # a check's own fault fails it as well
                    failed += 1
                    reason = e if isinstance(e, (CheckFailed, MachineError)) else traceback.format_exc()
                    print("vm: check %d %s: FAILED (%.1f s): %s" % (number, name, time.monotonic() - began, reason))
                    print("--- guest console, last lines:\n" + machine.console_tail(), flush=True)
                finally:
                    context.stop_host_programs()
        except MachineError as e:
            failed += 1
            print("vm: the machine failed: %s\n--- guest console, last lines:\n%s" % (e, machine.console_tail()))
        finally:
            machine.stop()
    print("vm: %s in %.1f s" % ("all checks passed" if failed == 0 else "%d check(s) FAILED" % failed,
                                time.monotonic() - start))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
