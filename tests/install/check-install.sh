#!/usr/bin/env bash
# Installs the build tree into a temporary prefix; compiles every installed header on its own
# (with Qt's flags for the dialogs' and the Qt platform's headers); then builds a small program
# against the installed library twice, once through find_package with Qt hidden from CMake (a
# core-only program needs none of Qt's development files) and once through pkg-config, and runs
# both. Where the dialogs were built, a Qt program that links them but calls nothing of theirs
# by name is built the same two ways with --as-needed and must still get the settings dialog.
# Usage: check-install.sh <build dir> <source dir> <extra compile and link flags>
set -euo pipefail
build=$1 source=$2 flags=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
expected='Serial port: "COM7" - Cannot open COM port'
read -r -a extra <<<"$flags"

cmake --install "$build" --prefix "$work/prefix" >/dev/null
pc=$(find "$work/prefix" -name OrvaneComm32.pc)
libdir=$(dirname "$(dirname "$pc")")
include=$work/prefix/include/OrvaneComm32

# Only public headers are installed, and each one compiles by itself.
read -r -a qtflags <<<"$(pkg-config --cflags Qt6Widgets 2>/dev/null || true)"
count=0
# (A file, not a process substitution: a minimal root may have no /dev/fd.)
find "$include" -name '*.h' | sort >"$work/headers"
while IFS= read -r header; do
    case ${header#"$include"/} in
    comm/internal/* | platform/serial/TtyDevice.h | platform/serial/InterruptibleThread.h)
        echo "internal header installed: $header" >&2
        exit 1
        ;;
    comm/dialogs/* | platform/qt/*) hflags=("${qtflags[@]}" -fPIC) ;;
    *) hflags=() ;;
    esac
    printf '#include <%s>\n' "${header#"$include"/}" |
        c++ -std=c++20 -fsyntax-only -Wall -Wextra -I"$include" "${hflags[@]}" -x c++ - ||
        { echo "installed header does not compile on its own: $header" >&2; exit 1; }
    count=$((count + 1))
done <"$work/headers"
echo "$count installed headers compile on their own"

cmake -S "$source/tests/install/consumer" -B "$work/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" \
  -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
cmake --build "$work/cmake" >/dev/null
[ "$(LD_LIBRARY_PATH="$libdir" "$work/cmake/consumer")" = "$expected" ]

read -r -a pkgflags <<<"$(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags --libs OrvaneComm32)"
c++ "${extra[@]}" "$source/tests/install/consumer/main.cpp" "${pkgflags[@]}" -o "$work/pc-consumer"
[ "$(LD_LIBRARY_PATH="$libdir" "$work/pc-consumer")" = "$expected" ]

if [ -f "$libdir/libOrvaneComm32Dialogs.so" ]; then
    # dialogs_consumer <program>: it names the dialogs library and gets the dialog from it.
    dialogs_consumer() {
        readelf -d "$1" | grep -q 'NEEDED.*libOrvaneComm32Dialogs\.so' ||
            { echo "$1 does not name the dialogs library: $(readelf -d "$1" | grep NEEDED)" >&2; exit 1; }
        local said
        said=$(LD_LIBRARY_PATH="$libdir" QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 "$1") || true
        [ "$said" = "settings dialog shown" ] || { echo "$1: $said" >&2; exit 1; }
    }
    cmake -S "$source/tests/install/consumer-dialogs" -B "$work/dialogs" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" \
      -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags -Wl,--as-needed" >/dev/null
    cmake --build "$work/dialogs" >/dev/null
    dialogs_consumer "$work/dialogs/dialogs-consumer"
    read -r -a pkgflags <<<"$(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags --libs OrvaneComm32Dialogs)"
    c++ "${extra[@]}" -Wl,--as-needed "$source/tests/install/consumer-dialogs/main.cpp" "${pkgflags[@]}" \
        -o "$work/pc-dialogs-consumer"
    dialogs_consumer "$work/pc-dialogs-consumer"
    echo "a program linking the dialogs with --as-needed gets the settings dialog, through CMake and pkg-config"
fi
echo "install check passed"
