# Helpers of the peer test scripts and of scripts/soak.sh (sourced). Sourcing it makes a scratch
# folder $dir and stops every process whose pid the script adds to pids, and removes $dir, at
# exit (also under set -e).

dir=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$dir"
}
trap cleanup EXIT

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# Waits up to 5 s for a path to appear.
wait_for_file() {
    for _ in $(seq 50); do
        [ -e "$1" ] && return 0
        sleep 0.1
    done
    return 1
}

# wait_for_lines COUNT PATTERN FILE: waits up to 10 s (a loaded machine may take a while to
# start a program) until at least COUNT lines of FILE match PATTERN.
wait_for_lines() {
    for _ in $(seq 100); do
        [ "$(grep -c "$2" "$3")" -ge "$1" ] && return 0
        sleep 0.1
    done
    return 1
}

# The frame of the given data bytes as kestrion-cli prints it: data and CRC-16, low byte first.
frame() {
    /usr/bin/python3 - "$@" <<'PY'
import sys
data = [int(x, 16) for x in sys.argv[1:]]
crc = 0xFFFF
for b in data:
    crc ^= b
    for _ in range(8):
        crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
print("".join("%02X " % b for b in data + [crc & 0xFF, crc >> 8]), end="")
PY
}

# Asks until the slave answers (a slave opens its port some time after it starts); up to ~10 s.
wait_for_slave() {
    local cli=$1 port=$2 request=$3
    for _ in $(seq 20); do
        timeout 5 "$cli" --port "$port" --timeout 500 $request >/dev/null 2>&1 && return 0
    done
    return 1
}

# expect_cli STATUS STDOUT ARGS...: runs kestrion-cli (bounded to 30 s) and compares.
expect_cli() {
    local want_status=$1 want_out=$2
    shift 2
    local out status
    out=$(timeout 30 "$cli" "$@" 2>"$dir/stderr")
    status=$?
    if [ "$status" != "$want_status" ] || [ "$out" != "$want_out" ]; then
        echo "kestrion-cli $*" >&2
        echo "--- status $status, expected $want_status; output:" >&2
        echo "$out" >&2
        echo "--- expected:" >&2
        echo "$want_out" >&2
        echo "--- stderr:" >&2
        cat "$dir/stderr" >&2
        fail "kestrion-cli $*"
    fi
    echo "ok: kestrion-cli $*"
}

# expect_stderr TEXT: the last kestrion-cli run said TEXT on stderr.
expect_stderr() {
    grep -qF -- "$1" "$dir/stderr" || { cat "$dir/stderr" >&2; fail "stderr lacks '$1'"; }
}
