#!/usr/bin/env bash
# Polling rate of kestrion-cli against mbpoll (Debian's package, on libmodbus), in one run: each
# polls the same kestrion-slave on its own pseudo-terminal pair for the same time, reading ten
# holding registers, at 9600 and 115200 baud (the slave's framing silence follows the rate),
# with a poll interval of 10 ms (mbpoll's least) and kestrion-cli also back to back. The rate is
# the replies counted over the time; the ratio kestrion-cli/mbpoll at the same interval is the
# figure to read (goal: at least 0.9), with whether every reply came whole.
#
# Usage: cli_poll_bench.sh KESTRION_SLAVE KESTRION_CLI [SECONDS]
set -uo pipefail
slave=$1
cli=$2
seconds=${3:-5}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../tests/peers/peer_lib.sh"
command -v mbpoll >/dev/null || fail "mbpoll is not installed (scripts/install-deps.sh)"

# rate COUNT: replies per second over the run's time.
rate() {
    awk -v n="$1" -v s="$seconds" 'BEGIN { printf "%.1f", n / s }'
}

echo "## kestrion-cli against mbpoll, polling kestrion-slave on a pseudo-terminal pair ($seconds s each)"
echo
echo "| baud | interval | mbpoll exchanges/s | kestrion-cli exchanges/s | ratio | all whole |"
echo "|---|---|---|---|---|---|"
for baud in 9600 115200; do
    "$slave" --pty "$dir/COM$baud" --baud "$baud" 2>"$dir/slave.log" &
    pids+=($!)
    wait_for_file "$dir/COM$baud" && wait_for_slave "$cli" "$dir/COM$baud" "01 03 00 00 00 0A" ||
        { cat "$dir/slave.log"; fail "kestrion-slave does not answer at $baud"; }

    timeout -s INT "$seconds" mbpoll -m rtu -b "$baud" -P none -a 1 -t 4 -0 -r 0 -c 10 -l 10 "$dir/COM$baud" >"$dir/mbpoll" 2>&1
    # Its summary at the end: "N frames transmitted, N received, E errors, ...".
    read -r mb mbErrors < <(sed -n 's/^[0-9]* frames transmitted, \([0-9]*\) received, \([0-9]*\) errors.*/\1 \2/p' "$dir/mbpoll")
    [ -n "${mb:-}" ] || { cat "$dir/mbpoll"; fail "mbpoll gave no summary at $baud"; }

    for interval in 10 0; do
        timeout -s INT "$seconds" "$cli" --port "$dir/COM$baud" --baud "$baud" --count 0 --interval "$interval" \
            01 03 00 00 00 0A >"$dir/cli" 2>"$dir/cli.err"
        cl=$(grep -c '^RX:' "$dir/cli")
        whole=no
        grep -q ', check failed 0, no reply 0,' "$dir/cli.err" && ! grep -q '数据校验失败' "$dir/cli" && [ "$mbErrors" = 0 ] &&
            whole=yes
        ratio=$(awk -v a="$cl" -v b="$mb" 'BEGIN { printf "%.2f", b ? a / b : 0 }')
        label="10 ms"
        [ "$interval" = 0 ] && label="kestrion-cli 0 (back to back), mbpoll 10 ms"
        echo "| $baud | $label | $(rate "$mb") | $(rate "$cl") | $ratio | $whole |"
    done
done
