"""The checks of the kernel-driver stage, in the order they run. Each takes the Context and
raises CheckFailed (or MachineError) when what it checks does not hold."""

from checks.context import CheckFailed, Context
from checks import exchanges, identity, low_latency, settings

CHECKS = [
    ("identity", identity.check),
    ("exchanges", exchanges.check),
    ("settings", settings.check),
    ("low-latency", low_latency.check),
]
