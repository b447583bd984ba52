#!/usr/bin/env bash
# Runs the Windows build's checks under Wine:
#
#   tests/wine/run.sh <mingw build dir> [<native build dir> [<native Release build dir>]]
#
# - the test programs (ctest label wine), each bounded in time: the engine, packet layer and
#   component on the scripted line, the settings and about dialogs on Wine's controls (on an
#   Xvfb display when the run has none), and the COM device and engine through Wine's serial API on
#   COM5 and COM6, two pseudo-terminals linked to each other by socat, and on COM8, whose far
#   end hangs up once it has read four bytes;
# - Kestrion.exe and its window on the Win32 controls (kestrion_window_test): every control
#   where the .ui file puts it, the program showing its window; with a native build, requests to
#   kestrion-slave on COM7 sent by a click and logged as the Linux window logs them;
# - the Windows programs' --help, which must tell nothing of Linux's ways (--pty among them);
# - kestrion-cli.exe on COM10, whose far end hangs up after the first request: it must say that
#   the device has gone away and end with status 2;
# - kestrion-slave.exe --pty: refused, in the program's words, with the status of a usage error;
# - with a native build: kestrion-cli.exe against the native kestrion-slave on a pseudo-terminal
#   mapped as COM7, whose lines must equal the native kestrion-cli's (Windows ends them with
#   CR LF; the CR is taken off before comparing); and kestrion-slave.exe serving COM12, one end
#   of a linked pair, to the native kestrion-cli on the other end, whose lines must equal those
#   it gets from the native kestrion-slave;
# - with a native Release build (bench/wine.sh): port_pair_bench natively and under Wine on the
#   same pair of linked pseudo-terminals, the figures side by side (no target).
#
# Everything runs in a private prefix made for this run in a temporary folder and removed at the
# end, with one wineserver kept up for the whole run (wineserver -p), so each program starts in a
# fraction of a second. The test ports are mapped through HKLM\Software\Wine\Ports, which Wine
# reads when its server starts. COM1 to COM4 are never mapped or opened: Wine gives them the
# machine's own /dev/ttyS0 to 3. The preloaded pty_modem_lines library gives the
# pseudo-terminals modem lines and refuses, and records, any open of a real port.
#
# The window's fonts in the prefix: Wine's own Tahoma (fonts-wine) in its Fonts folder, where Wine
# looks for it; Chinese in Tahoma text through font linking (FontLink\SystemLink: Tahoma to
# WenQuanYi Micro Hei); and SimSun, the face Wine's text layout in edit boxes falls back to for
# Chinese, replaced by WenQuanYi Micro Hei (Wine's Fonts\Replacements).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
native=
[ $# -ge 2 ] && [ -n "$2" ] && native=$(cd "$2" && pwd)
release=
[ $# -ge 3 ] && release=$(cd "$3" && pwd)

# peer_lib.sh: the scratch folder $dir, the pids stopped at exit, fail and wait_for_file.
source "$here/../peers/peer_lib.sh"
work=$dir
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml="
export ORVANE_WINE_MODEM_LINES=$work/modem-lines ORVANE_WINE_PORT_FAULTS=$work/port-faults
trap 'wineserver -k 2>/dev/null || true; cleanup' EXIT

cc -O2 -Wall -shared -fPIC -o "$work/libpty_modem_lines.so" "$here/pty_modem_lines.c" -ldl
preload=$work/libpty_modem_lines.so
# Wine's programs and its server run with the library preloaded; the native programs without.
wine_env() { LD_PRELOAD=$preload "$@"; }

socat pty,raw,echo=0,link="$work/com5" pty,raw,echo=0,link="$work/com6" 2>"$work/socat.log" &
pids+=($!)
ports=(COM5 "$work/com5" COM6 "$work/com6")
# Lines whose far end hangs up once it has read a number of bytes: a device that goes away.
for gone in COM8:4 COM10:8; do
  socat pty,raw,echo=0,link="$work/${gone%:*}" SYSTEM:"head -c ${gone#*:} >/dev/null" 2>>"$work/socat.log" &
  pids+=($!)
  ports+=("${gone%:*}" "$work/${gone%:*}")
done
if [ -n "$native" ]; then
  "$native/tool/slave/kestrion-slave" --pty "$work/COM7" --address 17 2>"$work/slave.log" &
  pids+=($!)
  ports+=(COM7 "$work/COM7")
  # kestrion-slave.exe serves COM12; the native kestrion-cli asks it on the pair's other end.
  socat pty,raw,echo=0,link="$work/com12" pty,raw,echo=0,link="$work/com12-master" 2>>"$work/socat.log" &
  pids+=($!)
  ports+=(COM12 "$work/com12")
fi

# The dialogs' and the window's tests show windows: without a display of its own the run gets one
# from Xvfb (the first free number, which Xvfb writes once it is ready).
if [ -z "${DISPLAY:-}" ]; then
  Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$work/display" 2>"$work/xvfb.log" &
  pids+=($!)
  for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  export DISPLAY=:$(cat "$work/display")
fi

start=$(date +%s)
wine_env wineboot -i >/dev/null 2>&1
# The forms' font, Tahoma (Debian's fonts-wine has it, where Wine does not look), its Chinese
# glyphs from WenQuanYi Micro Hei through the system's font link, and the same face for SimSun,
# where Wine's edit boxes look for Chinese glyphs.
cp /usr/share/wine/fonts/tahoma.ttf /usr/share/wine/fonts/tahomabd.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
wine_env wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' /v Tahoma /t REG_MULTI_SZ \
  /d 'wqy-microhei.ttc,WenQuanYi Micro Hei' /f >/dev/null 2>&1
wine_env wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v SimSun /d 'WenQuanYi Micro Hei' /f >/dev/null 2>&1
for ((i = 0; i < ${#ports[@]}; i += 2)); do
  wait_for_file "${ports[i + 1]}" || fail "no pseudo-terminal for ${ports[i]}"
  wine_env wine reg add 'HKLM\Software\Wine\Ports' /v "${ports[i]}" /d "$(readlink -f "${ports[i + 1]}")" /f >/dev/null 2>&1
done
wineserver -k
wineserver -w
wine_env wineserver -p
# The first program brings up Wine's services, which map the ports; it also shows the port
# list that the registry gives.
wine_env wine "$build/bin/orvane-comminfo.exe"
for ((i = 0; i < ${#ports[@]}; i += 2)); do
  link=$WINEPREFIX/dosdevices/${ports[i],,}
  [ "$(readlink "$link")" = "$(readlink -f "${ports[i + 1]}")" ] || fail "${ports[i]} is not mapped: $(ls -l "$link" 2>&1)"
done
echo "Wine prefix made in $(($(date +%s) - start)) s"

# The Windows programs' help tells what the Windows build does: nothing of --watch, /dev, /sys,
# the /dev/ttyS fallback or signals that Windows does not send.
for program in orvane-comminfo kestrion-cli kestrion-slave; do
  help=$(wine_env timeout 60 wine "$build/bin/$program.exe" --help | tr -d '\r')
  grep -q 'COM' <<<"$help" || fail "$program.exe --help says nothing of COM ports"
  if linux=$(grep -nE -e '--watch|--pty|pseudo-terminal|/dev|/sys|ttyS|ttyUSB|SIGTERM|DEVICE_DIR|SYSFS' <<<"$help"); then
    fail "$program.exe --help tells Linux's ways: $linux"
  fi
done
echo "ok: the Windows programs' help"

pty_status=0 && pty_out=$(wine_env timeout 60 wine "$build/bin/kestrion-slave.exe" --pty "$work/never" 2>&1 | tr -d '\r') ||
  pty_status=$?
pty_refusal="kestrion-slave: --pty is not available on Windows: serve a COM port with --port NAME (--help tells the options)"
if [ "$pty_status" != 2 ] || [ "$pty_out" != "$pty_refusal" ] || [ -e "$work/never" ]; then
  fail "kestrion-slave.exe --pty (status $pty_status): $pty_out"
fi
echo "ok: kestrion-slave.exe --pty refused (status 2)"

native_cli=
if [ -n "$native" ]; then
  native_cli=$native/tool/cli/kestrion-cli
  ORVANECOMM_DEVICE_DIR=$work wait_for_slave "$native_cli" COM7 "11 03 00 00 00 01" || fail "kestrion-slave does not answer"
  # The state the Linux peer script leaves the simulator in, for the window's exchanges with it.
  ORVANECOMM_DEVICE_DIR=$work timeout 30 "$native_cli" --port COM7 11 05 00 01 FF 00 >/dev/null
  export ORVANE_WINE_SLAVE_PORT=COM7
fi

start=$(date +%s)
wine_env ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 120 --no-tests=error -L wine
echo "Wine tests ran in $(($(date +%s) - start)) s"

# Sends once, gets no reply, sends again into a line that has hung up.
start=$(date +%s)
gone_status=0 && gone_out=$(wine_env timeout 20 wine "$build/bin/kestrion-cli.exe" --port COM10 --count 0 --interval 10 \
  --timeout 300 11 03 00 00 00 01 2>&1 | tr -d '\r') || gone_status=$?
if [ "$gone_status" != 2 ] || ! grep -qx "COM10: the device has gone away" <<<"$gone_out"; then
  printf -- '--- kestrion-cli.exe (status %s):\n%s\n' "$gone_status" "$gone_out" >&2
  fail "kestrion-cli.exe on a line that hangs up"
fi
echo "ok: kestrion-cli.exe on a line that hangs up (status 2, told in $(($(date +%s) - start)) s)"

if [ -n "$native" ]; then
  start=$(date +%s)
  wine_env wine "$build/bin/kestrion-slave.exe" --port COM12 --address 17 2>"$work/slave-exe.log" &
  pids+=($!)
  wait_for_slave "$native_cli" "$work/com12-master" "11 03 00 00 00 01" || {
    cat "$work/slave-exe.log" >&2
    fail "kestrion-slave.exe does not answer on COM12"
  }
  # In the state the native simulator was left in for the window's exchanges (coil 1 set).
  timeout 30 "$native_cli" --port "$work/com12-master" 11 05 00 01 FF 00 >/dev/null
  # The same requests as the native peer test: reads, writes, an exception, and silence.
  requests=(
    "11 01 00 00 00 0A"
    "11 03 00 64 00 02"
    "11 04 00 01 00 01"
    "11 06 00 02 AB CD"
    "11 10 00 03 00 02 04 00 0A 01 02"
    "--expect 5 11 07"
    "11 03 27 0F 00 02"
    "--timeout 300 01 03 00 00 00 01"
    "--count 2 --interval 10 --baud 9600 11 03 00 00 00 01"
  )
  for args in "${requests[@]}"; do
    # shellcheck disable=SC2086
    native_status=0 && native_out=$(ORVANECOMM_DEVICE_DIR=$work timeout 30 "$native_cli" --port COM7 $args) || native_status=$?
    # shellcheck disable=SC2086
    wine_status=0 && wine_out=$(wine_env timeout 60 wine "$build/bin/kestrion-cli.exe" --port COM7 $args | tr -d '\r') ||
      wine_status=$?
    if [ "$native_out" != "$wine_out" ] || [ "$native_status" != "$wine_status" ]; then
      printf -- '--- native (status %s):\n%s\n--- kestrion-cli.exe (status %s):\n%s\n' \
        "$native_status" "$native_out" "$wine_status" "$wine_out" >&2
      cat "$work/slave.log" >&2
      fail "kestrion-cli.exe $args"
    fi
    echo "ok: kestrion-cli.exe $args (status $wine_status, $(wc -l <<<"$wine_out") lines as the native one's)"
    # shellcheck disable=SC2086
    exe_status=0 && exe_out=$(timeout 30 "$native_cli" --port "$work/com12-master" $args) || exe_status=$?
    if [ "$native_out" != "$exe_out" ] || [ "$native_status" != "$exe_status" ]; then
      printf -- '--- from kestrion-slave (status %s):\n%s\n--- from kestrion-slave.exe (status %s):\n%s\n' \
        "$native_status" "$native_out" "$exe_status" "$exe_out" >&2
      cat "$work/slave-exe.log" >&2
      fail "kestrion-slave.exe answering $args"
    fi
    echo "ok: kestrion-slave.exe answers $args (status $exe_status, $(wc -l <<<"$exe_out") lines as the native one's)"
  done
  echo "kestrion-cli.exe against kestrion-slave, kestrion-slave.exe against kestrion-cli in $(($(date +%s) - start)) s"
fi

if [ -n "$release" ]; then
  wine_figures=$(wine_env wine "$build/bin/port_pair_bench.exe" COM5 COM6 | tr -d '\r')
  native_figures=$("$release/bench/port_pair_bench" "$work/com5" "$work/com6")
  echo "The engine over linked pseudo-terminals (port_pair_bench), native and under Wine:"
  echo "  native: $native_figures"
  echo "  Wine:   $wine_figures"
  # Fields 6, 9 and 12: p50 and p99 in microseconds, throughput in MB/s.
  paste <(echo "$native_figures") <(echo "$wine_figures") | awk -F'\t' '{
    split($1, n, " "); split($2, w, " ");
    printf "  Wine/native: round trip p50 %.2f, p99 %.2f; throughput %.2f\n", w[6] / n[6], w[9] / n[9], w[12] / n[12] }'
fi

if [ -s "$ORVANE_WINE_PORT_FAULTS" ]; then
  fail "the machine's serial ports were asked for: $(tr '\n' ' ' <"$ORVANE_WINE_PORT_FAULTS")"
fi
