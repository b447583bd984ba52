"""Check 5: the engine's software RS-485 toggle on the 8250 (the generic port has no RS-485 mode
in its driver, which refuses TIOCSRS485). kestrion-slave --rs485 serves on ttyS1 while
vm-rts-sampler, on the other virtual CPU, samples RTS and the transmit count from
/proc/tty/driver/serial. The slave ends a request at 20 ms of silence, not the line's 3.65 ms:
with one virtual CPU held by the sampler, QEMU hands a request's bytes on in bursts some
milliseconds apart. RTS is down while the slave idles after its open, there is no more than
one RTS pulse per reply, RTS is down at the end, and RTS goes down soon after a reply's last
byte: the median within 10 ms. The bound is loose for a bus (at 9600 baud a master may begin
its next request 3.65 ms after a reply) because of the emulation: QEMU's UART and the guest's
timers under software emulation on a busy host put 1 to 5 ms of their own into the median, and
a virtual CPU now and then stalls for tens of milliseconds, which no toggle can help. It holds
a toggle that waits for a time-out or the next send, or keeps a delay it was not asked for."""

import statistics
import subprocess

from checks.context import expect

REQUESTS = 20
TAIL_BOUND_US = 10000


def check(context):
    context.guest(". /lib/vm.sh; start slave kestrion-slave --device ttyS1 --rs485 --interval 20 -v; "
                  "wait_open slave /dev/ttyS1; start sampler taskset 2 vm-rts-sampler 1; wait_line sampler sampling")
    cli = subprocess.run([context.program("kestrion-cli"), "--port", context.host_end("uart1"), "--count",
                          str(REQUESTS), "--interval", "50", "01", "03", "00", "00", "00", "02"],
                         capture_output=True, text=True, timeout=60)
    sampled = context.guest(". /lib/vm.sh; finish sampler")
    served = context.guest(". /lib/vm.sh; finish slave")
    # Now and then a stall of the emulation parts a request even so; what is judged is RTS
    # around the replies the slave did send.
    replies = served.count(" -> 01 03 04 ")
    expect(replies >= REQUESTS // 2, "the slave answered only %d of %d requests:\n%s%s%s"
           % (replies, REQUESTS, cli.stdout, cli.stderr, served))
    lines = dict(line.split(" ", 1) for line in sampled.splitlines() if " " in line and not line.startswith("pulse "))
    pulses = [tuple(int(v) for v in line.split()[1:]) for line in sampled.splitlines() if line.startswith("pulse ")]
    expect(lines.get("up-at-start") == "0", "RTS was up while the slave idled after its open:\n" + sampled)
    expect(lines.get("up-at-end") == "0", "RTS was still up after the last reply:\n" + sampled)
    expect(len(pulses) <= replies, "%d RTS pulses for %d replies:\n%s" % (len(pulses), replies, sampled))
    expect(len(pulses) >= replies // 2, "only %d of %d RTS pulses seen (the sampler is too slow to judge):\n%s"
           % (len(pulses), replies, sampled))
    up = sorted(p[0] for p in pulses)
    tails = sorted(p[1] for p in pulses)
    print("vm:   RTS pulses: %d for %d replies seen in %s samples; up: median %.2f ms, longest %.2f ms; after the "
          "last byte: %s ms" % (len(pulses), replies, lines.get("samples"), statistics.median(up) / 1000, up[-1] / 1000,
                           " ".join("%.2f" % (t / 1000) for t in tails)))
    expect(statistics.median(tails) <= TAIL_BOUND_US, "RTS stayed up a median %.2f ms after a reply's last byte "
           "(bound %.2f ms):\n%s" % (statistics.median(tails) / 1000, TAIL_BOUND_US / 1000, sampled))
