#!/usr/bin/env bash
# Builds the emulated machine's initramfs (an uncompressed cpio archive):
#
#   tests/vm/initramfs.sh <kernel root> <kernel version> <output> PROGRAM...
#
# It holds busybox (static) with a link for each of its applets, the USB modules the adapter
# needs and those they need (from the modules.dep that depmod made) with the order to load
# them in, the guest's scripts (tests/vm/guest/), and the programs in /opt/orvane/bin with every
# shared library that ldd finds for them, each at the path ldd gives (so the build tree's
# run paths hold in the guest too).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
kroot=$1 version=$2 output=$3
shift 3

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage"/{bin,sbin,dev,proc,sys,tmp,run,opt/orvane/bin,lib/modules}

cp /bin/busybox "$stage/bin/busybox"
for applet in $(/bin/busybox --list); do
    [ "$applet" = busybox ] || ln -s busybox "$stage/bin/$applet"
done

# The modules in an order that loads each after those it needs.
modules=$kroot/lib/modules/$version
order=()
add_module() {
    local path=$1 dep
    for dep in $(awk -F': *' -v m="$path" '$1 == m { print $2 }' "$modules/modules.dep" | tr ' ' '\n' | tac); do
        add_module "$dep"
    done
    [[ " ${order[*]} " == *" $path "* ]] || order+=("$path")
}
for name in usb-common usbcore xhci-hcd xhci-pci usbserial ftdi_sio; do
    path=$(awk -F: -v n="/$name.ko" 'index($1, n) && substr($1, length($1) - length(n) + 1) == n { print $1; exit }' "$modules/modules.dep")
    [ -n "$path" ] || { echo "initramfs.sh: no module $name" >&2; exit 1; }
    add_module "$path"
done
for path in "${order[@]}"; do
    cp "$modules/$path" "$stage/lib/modules/"
    basename "$path" >>"$stage/lib/modules/order"
done

for program in "$@"; do
    cp "$program" "$stage/opt/orvane/bin/"
    for lib in $(ldd "$program" | awk '/=> \// { print $3 } /^\t\/.*\(0x/ { print $1 }'); do
        [ -e "$stage$lib" ] && continue
        mkdir -p "$stage$(dirname "$lib")"
        cp -L "$lib" "$stage$lib"
    done
done
cp -r "$here/guest/." "$stage/"
chmod +x "$stage/init"
(cd "$stage" && find . -mindepth 1 | /bin/busybox cpio -o -H newc 2>/dev/null) >"$output"
