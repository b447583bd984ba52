#!/usr/bin/env bash
# Makes the Debian packages of a build tree in a temporary folder and inspects them with
# dpkg-deb: their names and versions, the dependencies computed from the binaries, and the
# files in their Debian places.
# Usage: check-packages.sh <build dir> <version>
set -euo pipefail
build=$1 version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
lib=usr/lib/$multiarch

(cd "$build" && cpack -G DEB -B "$work" >/dev/null)

fail() {
    echo "$*" >&2
    exit 1
}
# check <package> <dependency pattern>... : the package exists with its version, and its
# Depends field names each pattern.
check() {
    local name=$1 deb=$work/${1}_${version}_${arch}.deb
    shift
    [ -f "$deb" ] || fail "no package $name: $(ls "$work")"
    [ "$(dpkg-deb -f "$deb" Package)" = "$name" ] || fail "$deb is not named $name"
    [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "$name is not version $version"
    local depends
    depends=$(dpkg-deb -f "$deb" Depends)
    for dep in "$@"; do
        grep -Eq "(^|, )$dep" <<<"$depends" || fail "$name does not depend on $dep: $depends"
    done
    dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./||' >"$work/$name.files"
}
# has <package> <path>...: the package holds each path.
has() {
    local name=$1
    shift
    for path in "$@"; do
        grep -qx "$path" "$work/$name.files" || fail "$name lacks $path"
    done
}
# lacks <package> <pattern>: no path of the package matches.
lacks() {
    ! grep -q "$2" "$work/$1.files" || fail "$1 holds $(grep "$2" "$work/$1.files" | head -1)"
}

check liborvanecomm32-1 'libc6 ' 'libstdc\+\+6 '
has liborvanecomm32-1 "$lib/libOrvaneComm32.so.$version" "$lib/libOrvaneComm32.so.1"
lacks liborvanecomm32-1 '^usr/include/'
lacks liborvanecomm32-1 'libOrvaneComm32\.so$'

check liborvanecomm32-dev "liborvanecomm32-1 \(= $version\)"
has liborvanecomm32-dev "$lib/libOrvaneComm32.so" "usr/include/OrvaneComm32/comm/TOrvaneComm32.h" \
    "usr/include/OrvaneComm32/comm/OvCommDevice.h" "$lib/pkgconfig/OrvaneComm32.pc" \
    "$lib/cmake/OrvaneComm32/OrvaneComm32Config.cmake" "$lib/cmake/OrvaneComm32/OrvaneComm32Targets.cmake"
lacks liborvanecomm32-dev '/internal/'

check kestrion "liborvanecomm32-1 \(= $version\)" 'libc6 '
has kestrion usr/bin/kestrion-cli usr/bin/kestrion-slave usr/bin/kestrion-monitor usr/bin/orvane-bus usr/bin/orvane-comminfo

if [ -f "$build/comm/dialogs/libOrvaneComm32Dialogs.so" ]; then
    has liborvanecomm32-1 "$lib/libOrvaneComm32Dialogs.so.1" "$lib/libOrvanePlatformQt.so.1"
    has liborvanecomm32-dev usr/include/OrvaneComm32/comm/dialogs/Unit_OvCommDevice_Settings.h
    has kestrion usr/bin/kestrion
    grep -q 'libqt6widgets6' <<<"$(dpkg-deb -f "$work/kestrion_${version}_${arch}.deb" Depends)" ||
        fail "kestrion does not depend on Qt's widgets"
fi
echo "package check passed: $(cd "$work" && ls ./*.deb | tr '\n' ' ')"
