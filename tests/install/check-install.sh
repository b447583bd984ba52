#!/usr/bin/env bash
# Installs the build tree into a temporary prefix; compiles every installed header on its own
# (with Qt's flags for the dialogs' and the Qt platform's headers); then builds a small program
# against the installed library twice, once through find_package and once through pkg-config,
# and runs both.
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
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
cmake --build "$work/cmake" >/dev/null
[ "$(LD_LIBRARY_PATH="$libdir" "$work/cmake/consumer")" = "$expected" ]

read -r -a pkgflags <<<"$(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags --libs OrvaneComm32)"
c++ "${extra[@]}" "$source/tests/install/consumer/main.cpp" "${pkgflags[@]}" -o "$work/pc-consumer"
[ "$(LD_LIBRARY_PATH="$libdir" "$work/pc-consumer")" = "$expected" ]
echo "install check passed"
