#!/bin/sh
# Starts or stops one qmx920-sim for a group of tests.
#   sim_fixture.sh start DIR COM SIM [SIM-OPTIONS...]   runs SIM in the background with
#       XDG_DATA_HOME=DIR/xdg, waits until DIR/xdg/qmx920/ports/COM<COM> exists, keeps the pid
#   sim_fixture.sh stop DIR                              ends that pid (and nothing else)
# The log, the state file and the simulator's own output stay in DIR. Several simulators share
# one port map when SIM_FIXTURE_XDG names it (each in its own DIR, on its own COM).
set -eu

action=$1
dir=$2
shared_xdg=${SIM_FIXTURE_XDG:-}
xdg=${shared_xdg:-$dir/xdg}

# A live qmx920-sim with this pid; an exited one that nobody has reaped yet (state Z) is gone.
is_our_sim() {
    [ -n "$1" ] && [ -r "/proc/$1/stat" ] &&
        [ "$(cat "/proc/$1/comm" 2>/dev/null)" = "qmx920-sim" ] &&
        [ "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" != "Z" ]
}

stop_pid() {
    pid=$(cat "$dir/sim.pid" 2>/dev/null || true)
    rm -f "$dir/sim.pid"
    is_our_sim "$pid" || return 0
    kill -TERM "$pid"
    i=0
    while is_our_sim "$pid" && [ $i -lt 100 ]; do
        sleep 0.05
        i=$((i + 1))
    done
    if is_our_sim "$pid"; then
        echo "qmx920-sim ($pid) did not stop" >&2
        return 1
    fi
}

case "$action" in
start)
    com=$3
    sim=$4
    shift 4
    mkdir -p "$dir"
    stop_pid # left over from a run that was cut short
    rm -rf "$dir/state" "$dir/sim.log"
    [ -n "$shared_xdg" ] || rm -rf "$dir/xdg"
    link="$xdg/qmx920/ports/COM$com"
    rm -f "$link" # left by a run that was cut short: this COM is the fixture's own
    echo "$link" >"$dir/sim.link"
    # Own output files and no terminal: CTest must not wait for the background process.
    XDG_DATA_HOME="$xdg" "$sim" --com "$com" --log "$dir/sim.log" --state "$dir/state" "$@" \
        >"$dir/sim.out" 2>&1 </dev/null &
    echo $! >"$dir/sim.pid"
    i=0
    while [ ! -L "$link" ]; do
        if ! kill -0 "$(cat "$dir/sim.pid")" 2>/dev/null || [ $i -ge 200 ]; then
            echo "qmx920-sim did not come up:" >&2
            cat "$dir/sim.out" >&2
            stop_pid
            exit 1
        fi
        sleep 0.05
        i=$((i + 1))
    done
    cat "$dir/sim.out"
    ;;
stop)
    stop_pid
    link=$(cat "$dir/sim.link" 2>/dev/null || true)
    if [ -n "$link" ] && [ -L "$link" ]; then
        echo "the link $link was left behind" >&2
        exit 1
    fi
    ;;
*)
    echo "usage: $0 start DIR COM SIM [OPTIONS...] | stop DIR" >&2
    exit 2
    ;;
esac
