# Helpers for the host's commands in the guest (sourced: ". /lib/vm.sh; ...").

# start NAME PROGRAM ARGS...: runs a program in the background, its output in /tmp/NAME.log,
# its pid in /tmp/NAME.pid and, once it ends, its exit status in /tmp/NAME.status.
start() {
    name=$1
    shift
    rm -f "/tmp/$name.pid" "/tmp/$name.status"
    ( "$@" & echo $! >"/tmp/$name.pid"; wait $!; echo $? >"/tmp/$name.status" ) >"/tmp/$name.log" 2>&1 &
    while [ ! -s "/tmp/$name.pid" ]; do sleep 0.01; done
}

# running NAME: the program has not ended.
running() {
    [ ! -e "/tmp/$1.status" ]
}

# wait_open NAME DEVICE [SECONDS]: waits until the program has DEVICE open (default 10 s).
wait_open() {
    pid=$(cat "/tmp/$1.pid")
    deadline=$(($(date +%s) + ${3:-10}))
    while [ "$(date +%s)" -le "$deadline" ]; do
        running "$1" || { echo "$1 ended (status $(cat "/tmp/$1.status")):"; cat "/tmp/$1.log"; return 1; }
        for fd in /proc/"$pid"/fd/*; do
            [ "$(readlink "$fd")" = "$2" ] && return 0
        done
        sleep 0.05
    done
    echo "$1 did not open $2 within ${3:-10} s:"
    cat "/tmp/$1.log"
    return 1
}

# finish NAME [SECONDS]: stops the program (SIGTERM) and waits until it has ended (default 10 s);
# prints its output.
finish() {
    running "$1" && kill "$(cat "/tmp/$1.pid")" 2>/dev/null
    wait_end "$1" "${2:-10}"
    cat "/tmp/$1.log"
}

# wait_end NAME SECONDS: waits until the program has ended.
wait_end() {
    deadline=$(($(date +%s) + $2))
    while running "$1"; do
        [ "$(date +%s)" -le "$deadline" ] || { echo "$1 still runs after $2 s"; return 1; }
        sleep 0.02
    done
}

# wait_line NAME TEXT [SECONDS]: waits until the program's output holds TEXT (default 10 s).
wait_line() {
    deadline=$(($(date +%s) + ${3:-10}))
    until grep -qF -- "$2" "/tmp/$1.log"; do
        [ "$(date +%s)" -le "$deadline" ] || { echo "no '$2' from $1 within ${3:-10} s:"; cat "/tmp/$1.log"; return 1; }
        sleep 0.02
    done
}

# wait_adapter SERIAL [SECONDS]: waits until a USB adapter with that serial number has its tty
# (default 10 s); prints the tty's name.
wait_adapter() {
    deadline=$(($(date +%s) + ${2:-10}))
    while [ "$(date +%s)" -le "$deadline" ]; do
        for port in /sys/bus/usb-serial/devices/*; do
            name=${port##*/}
            [ "$(cat "$port/../../serial" 2>/dev/null)" = "$1" ] && [ -e "/dev/$name" ] && { echo "$name"; return 0; }
        done
        sleep 0.02
    done
    echo "no adapter $1 within ${2:-10} s"
    return 1
}

# wait_gone PATH [SECONDS]: waits until PATH is no more (default 10 s).
wait_gone() {
    deadline=$(($(date +%s) + ${2:-10}))
    while [ -e "$1" ]; do
        [ "$(date +%s)" -le "$deadline" ] || { echo "$1 still there after ${2:-10} s"; return 1; }
        sleep 0.02
    done
}
