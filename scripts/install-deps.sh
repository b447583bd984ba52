#!/usr/bin/env bash
# Installs, from Debian's packages, everything the build, the tests, the benchmarks and the
# test peers need. Non-interactive and idempotent: does nothing when all is there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build g++ clang libclang-rt-14-dev pkg-config dpkg-dev
  # CPack's Debian packages compute their dependencies with dpkg-shlibdeps, which needs file
  file
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev xvfb xauth
  # the forms' fonts: Tahoma's metric-compatible face, a condensed face, Chinese faces
  fonts-wqy-zenhei fonts-wqy-microhei fonts-dejavu-extra fonts-wine fonts-liberation
  libserialport-dev libboost-dev
  # ss (iproute2) finds a free local port for the network peers' servers
  socat ser2net iproute2 python3 python3-pymodbus python3-serial python3-serial-asyncio mbpoll libmodbus-dev
  g++-mingw-w64-x86-64-posix wine wine64
  # bench/kestrion_wine.sh: a window's place (xwininfo) and clicks into it (xdotool)
  x11-utils xdotool
  # the emulated machine of tests/vm/: QEMU, the guest's shell and tools, depmod for its modules
  qemu-system-x86 busybox-static kmod
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
