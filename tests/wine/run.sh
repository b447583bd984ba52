#!/usr/bin/env bash
# Runs the Windows build's tests (ctest label wine) in <build dir> under Wine, in a private
# prefix made for this run in a temporary folder and removed at the end. One wineserver stays up
# for the whole run (wineserver -p), so each program starts in a fraction of a second.
# COM1 to COM4 are never used: Wine maps them onto the machine's own /dev/ttyS0 to 3.
set -euo pipefail
build=$(cd "$1" && pwd)

export WINEPREFIX WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml="
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/orvane-wine.XXXXXX")
stop() {
  wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap stop EXIT

start=$(date +%s)
wineboot -i >/dev/null 2>&1
wineserver -w
wineserver -p
# The first program brings up Wine's own services; programs started together with them were
# seen to hang at their exit. orvane-comminfo also shows the port list that the registry gives.
wine "$build/bin/orvane-comminfo.exe"
echo "Wine prefix made in $(( $(date +%s) - start )) s"

start=$(date +%s)
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 120 --no-tests=error -L wine
echo "Wine tests ran in $(( $(date +%s) - start )) s"
