#!/usr/bin/env bash
# Kestrion's window under Wine (Kestrion.exe on the Win32 controls) beside the Linux window (Qt),
# in one run, each on an Xvfb display of its own:
#
#   bench/kestrion_wine.sh <mingw build dir> <native Release build dir with the window>
#
# - start-up: from the program's start to its window mapped and viewable on the display, five
#   times each, taking turns (Wine's server kept up, as tests/wine/run.sh keeps it);
# - the automatic send at a 10 ms interval against a kestrion-slave of its own for each window
#   (the window waits for each reply, which ends after 50 ms of silence) until its log holds
#   10,000 lines (5,000 replies): the window's memory (resident set) before and after, and the
#   processor time it took over that run (Wine's server apart).
# Figures only, no targets. Needs Xvfb, xdotool and xwininfo.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mingw=$(cd "$1" && pwd)
native=$(cd "$2" && pwd)
source "$here/../tests/peers/peer_lib.sh"
work=$dir
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml="
export ORVANE_WINE_MODEM_LINES=$work/modem-lines ORVANE_WINE_PORT_FAULTS=$work/port-faults
trap 'wineserver -k 2>/dev/null || true; cleanup' EXIT
trap 'exit 1' INT TERM
cc -O2 -shared -fPIC -o "$work/libpty_modem_lines.so" "$here/../tests/wine/pty_modem_lines.c" -ldl
wine_env() { LD_PRELOAD=$work/libpty_modem_lines.so "$@"; }

free_display() {
  local n=$1
  while [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
  echo "$n"
}
wine_display=:$(free_display 90)
Xvfb "$wine_display" -screen 0 1280x800x24 >/dev/null 2>&1 &
pids+=($!)
wait_for_file "/tmp/.X11-unix/X${wine_display#:}"
linux_display=:$(free_display $((${wine_display#:} + 1)))
Xvfb "$linux_display" -screen 0 1280x800x24 >/dev/null 2>&1 &
pids+=($!)
wait_for_file "/tmp/.X11-unix/X${linux_display#:}"

# One slave for each window: COM7 of Wine's ports, COM7 of the Linux window's device directory.
mkdir -p "$work/wine-dev" "$work/linux-dev"
"$native/tool/slave/kestrion-slave" --pty "$work/wine-dev/COM7" --address 17 --verbose 2>"$work/wine-slave.log" &
pids+=($!)
"$native/tool/slave/kestrion-slave" --pty "$work/linux-dev/COM7" --address 17 --verbose 2>"$work/linux-slave.log" &
pids+=($!)
wait_for_file "$work/wine-dev/COM7" && wait_for_file "$work/linux-dev/COM7"

DISPLAY=$wine_display wine_env wineboot -i >/dev/null 2>&1
cp /usr/share/wine/fonts/tahoma.ttf /usr/share/wine/fonts/tahomabd.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
wine_env wine reg add 'HKLM\Software\Wine\Ports' /v COM7 /d "$(readlink -f "$work/wine-dev/COM7")" /f >/dev/null 2>&1
wine_env wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' /v Tahoma /t REG_MULTI_SZ \
  /d 'wqy-microhei.ttc,WenQuanYi Micro Hei' /f >/dev/null 2>&1
wine_env wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v SimSun /d 'WenQuanYi Micro Hei' /f >/dev/null 2>&1
wineserver -k && wineserver -w
DISPLAY=$wine_display wine_env wineserver -p

# Both windows keep their settings here: the port, the interval, the request.
export XDG_CONFIG_HOME=$work/config
mkdir -p "$XDG_CONFIG_HOME/kestrion"
printf 'expect=0\ninterval=10\nport=COM07\nrequest=11 03 00 00 00 02 \n' >"$XDG_CONFIG_HOME/kestrion/kestrion.conf"

# start_window KIND: starts the window on its display; its pid in window_pid.
start_window() {
  if [ "$1" = wine ]; then
    # Not through wine_env: the pid is then Wine's loader, which becomes the program's process.
    DISPLAY=$wine_display LD_PRELOAD=$work/libpty_modem_lines.so wine "$mingw/bin/Kestrion.exe" >/dev/null 2>&1 &
  else
    DISPLAY=$linux_display ORVANECOMM_DEVICE_DIR=$work/linux-dev "$native/tool/window/kestrion" >/dev/null 2>&1 &
  fi
  window_pid=$!
  pids+=($window_pid)
}
display_of() { if [ "$1" = wine ]; then echo "$wine_display"; else echo "$linux_display"; fi; }
viewable() { xwininfo -display "$(display_of "$1")" -name KestrionV1.1 2>/dev/null | grep IsViewable >/dev/null; }

declare -A startup
for round in 1 2 3 4 5; do
  for kind in wine linux; do
    begin=$(date +%s%N)
    start_window "$kind"
    shown=yes
    until viewable "$kind"; do
      kill -0 "$window_pid" 2>/dev/null || { shown=no && break; }
      sleep 0.01
    done
    # A program that ended before its window showed is told as such.
    [ $shown = yes ] && startup[$kind]+="$((($(date +%s%N) - begin) / 1000000)) " || startup[$kind]+="ended "
    kill "$window_pid" 2>/dev/null || true
    wait "$window_pid" 2>/dev/null || true
    while viewable "$kind"; do sleep 0.01; done
  done
done
median() { tr ' ' '\n' <<<"$1" | grep '^[0-9]' | sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
echo "Start-up to a window on screen, ms (5 runs; median): Wine $(median "${startup[wine]}") (${startup[wine]% }), Linux $(median "${startup[linux]}") (${startup[linux]% })"

# A process's resident kB and processor ticks (user + system); replies a slave's log counts.
rss_of() { awk '/^VmRSS/ {print $2}' "/proc/$1/status"; }
ticks_of() { awk '{print $14 + $15}' "/proc/$1/stat"; }
replies() { grep -c -- '->' "$1" || true; }
declare -A pid rss0 ticks0 begin done_at rss1 ticks1 base
for kind in wine linux; do
  base[$kind]=$(replies "$work/$kind-slave.log")
  start_window "$kind"
  until viewable "$kind"; do sleep 0.01; done
  pid[$kind]=$window_pid
  sleep 1
  rss0[$kind]=$(rss_of "${pid[$kind]}")
  # The request box, then 自动发送 (the focus leaving the box makes the frame).
  DISPLAY=$(display_of "$kind") xdotool search --name KestrionV1.1 windowactivate --sync 2>/dev/null || true
  origin=$(xwininfo -display "$(display_of "$kind")" -name KestrionV1.1 | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} END {print x, y}')
  read -r ox oy <<<"$origin"
  DISPLAY=$(display_of "$kind") xdotool mousemove $((ox + 174)) $((oy + 68)) click 1 mousemove $((ox + 105)) $((oy + 422)) click 1
  ticks0[$kind]=$(ticks_of "${pid[$kind]}")
  begin[$kind]=$(date +%s%N)
done
hz=$(getconf CLK_TCK)
left=2
while [ $left -gt 0 ]; do
  sleep 1
  for kind in wine linux; do
    [ -n "${done_at[$kind]:-}" ] && continue
    if [ $(($(replies "$work/$kind-slave.log") - base[$kind])) -ge 5000 ]; then
      done_at[$kind]=$(date +%s%N)
      rss1[$kind]=$(rss_of "${pid[$kind]}")
      ticks1[$kind]=$(ticks_of "${pid[$kind]}")
      left=$((left - 1))
    fi
  done
done
for kind in wine linux; do
  seconds=$(awk -v a="${begin[$kind]}" -v b="${done_at[$kind]}" 'BEGIN {printf "%.1f", (b - a) / 1e9}')
  cpu=$(awk -v t=$((ticks1[$kind] - ticks0[$kind])) -v hz="$hz" -v s="$seconds" 'BEGIN {printf "%.1f", 100 * t / hz / s}')
  echo "$kind: 10,000 log lines in $seconds s at a 10 ms interval: processor ${cpu} % of one core;" \
    "resident $((rss0[$kind] / 1024)) MiB before, $((rss1[$kind] / 1024)) MiB after ($(((rss1[$kind] - rss0[$kind]) / 1024)) MiB more)"
  kill "${pid[$kind]}" 2>/dev/null || true
done
