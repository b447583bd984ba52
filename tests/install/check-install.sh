#!/usr/bin/env bash
# Installs the build tree into a temporary prefix, then builds a small program against it
# twice, once through find_package and once through pkg-config, and runs both.
# Usage: check-install.sh <build dir> <source dir> <extra compile and link flags>
set -euo pipefail
build=$1 source=$2 flags=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
expected='Serial port: "COM7" - Cannot open COM port'

cmake --install "$build" --prefix "$work/prefix" >/dev/null

cmake -S "$source/tests/install/consumer" -B "$work/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
cmake --build "$work/cmake" >/dev/null
[ "$(LD_LIBRARY_PATH="$work/prefix/lib" "$work/cmake/consumer")" = "$expected" ]

read -r -a pkgflags <<<"$(PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig" pkg-config --cflags --libs OrvaneComm32)"
read -r -a extra <<<"$flags"
c++ "${extra[@]}" "$source/tests/install/consumer/main.cpp" "${pkgflags[@]}" -o "$work/pc-consumer"
[ "$(LD_LIBRARY_PATH="$work/prefix/lib" "$work/pc-consumer")" = "$expected" ]
echo "install check passed"
