#!/usr/bin/env bash
# The kernel-driver stage: boots an emulated machine (QEMU, TCG, two virtual CPUs) on Debian's
# own kernel and runs the library's programs on its 8250 UART (ttyS1) and its FTDI USB adapter
# (ttyUSB0, ftdi_sio), with their far ends on pseudo-terminals of the host:
#
#   tests/vm/run.sh <build dir> [CHECK...]
#
# The build dir's programs and test programs go into the machine (an ASan build runs there as
# it is). The kernel is fetched once into <build dir>/vm/kernel; the guest's console is left in
# <build dir>/vm/console.log. CHECK names (identity, ...) run only those checks.
# Exits non-zero when a check fails.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
shift
version=$("$here/kernel.sh" "$build/vm/kernel")
programs=(
    "$build/tool/cli/kestrion-cli"
    "$build/tool/slave/kestrion-slave"
    "$build/examples/orvane-comminfo"
    "$build/tests/vm/vm-port-events"
    "$build/tests/vm/vm-rts-sampler"
    "$build/tests/vm/vm-tty-driver-test"
)
"$here/initramfs.sh" "$build/vm/kernel/root" "$version" "$build/vm/initramfs.cpio" "${programs[@]}"
echo "vm: kernel $version and initramfs ready in $SECONDS s"

exec /usr/bin/python3 -B "$here/stage.py" "$build" "$build/vm/kernel/root/boot/vmlinuz-$version" \
    "$build/vm/initramfs.cpio" "$@"
