"""The checks of the kernel-driver stage, in the order they run, with their numbers. Each takes
the Context and raises CheckFailed (or MachineError) when what it checks does not hold."""

from checks.context import CheckFailed, Context
from checks import exchanges, hotplug, identity, line_errors, low_latency, rs485, settings, tty_driver

CHECKS = [
    (1, "identity", identity.check),
    (2, "exchanges", exchanges.check),
    (3, "settings", settings.check),
    (4, "low-latency", low_latency.check),
    (5, "rs485", rs485.check),
    (6, "line-errors", line_errors.check),
    (7, "hotplug", hotplug.check),
    (8, "tty-driver", tty_driver.check),
]
