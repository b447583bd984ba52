#!/usr/bin/env bash
# Fetches Debian's own kernel for the emulated machine into a build tree, once:
#
#   tests/vm/kernel.sh <folder>
#
# The package is the one linux-image-amd64 of the running release depends on, fetched with
# apt-get download; its kernel and its USB drivers are unpacked into <folder>/root and the
# modules indexed there with depmod -b. Prints the kernel version. A second run with the same
# package in place does nothing but print it.
set -euo pipefail
dest=$1
mkdir -p "$dest"
dest=$(cd "$dest" && pwd)

kernel_package() {
    apt-cache depends linux-image-amd64 2>/dev/null | awk '/Depends: linux-image-[0-9]/ { print $2; exit }'
}
package=$(kernel_package)
if [ -z "$package" ]; then
    # A machine whose package lists were never fetched.
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    package=$(kernel_package)
fi
[ -n "$package" ] || { echo "kernel.sh: no kernel package behind linux-image-amd64" >&2; exit 1; }
version=${package#linux-image-}

if [ ! -e "$dest/root/.done-$version" ]; then
    rm -rf "$dest/root" "$dest"/*.deb
    (cd "$dest" && apt-get download -qq "$package" 2>/dev/null)
    mkdir -p "$dest/root"
    # Only the kernel, the indexes' inputs and the USB drivers: the rest of the 400 MB is not needed.
    dpkg-deb --fsys-tarfile "$dest"/"$package"_*.deb |
        tar -x -C "$dest/root" --wildcards "./boot/vmlinuz-$version" "./lib/modules/$version/modules.builtin*" \
            "./lib/modules/$version/modules.order" "./lib/modules/$version/kernel/drivers/usb/*"
    depmod -b "$dest/root" "$version"
    rm "$dest"/*.deb
    touch "$dest/root/.done-$version"
fi
echo "$version"
