#!/usr/bin/env bash
# Builds the tool and runs it. The simulated controller answers on COM1 unless a real controller
# is wired up (QMX_NO_SIM=1 or --no-sim). Without a display the tool runs on a virtual screen and
# screenshots of both windows are saved to docs/screenshots/ instead.
# Other arguments go to the tool (for instance --lang en).
set -euo pipefail
cd "$(dirname "$0")"
root=$PWD
build=${QMX_BUILD_DIR:-$root/build}

use_sim=1
[ -n "${QMX_NO_SIM:-}" ] && use_sim=
args=()
for a in "$@"; do
    if [ "$a" = --no-sim ]; then use_sim=; else args+=("$a"); fi
done

scripts/setup.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
# The simulator is part of the tree: it is built every time, whether it runs or not.
cmake --build "$build" --target qmx920 qmx920-sim

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "run.sh: no display; taking screenshots on a virtual screen instead." >&2
    if [ -n "$use_sim" ]; then
        QMX_BUILD_DIR=$build scripts/screenshots.sh
    else
        QMX_BUILD_DIR=$build QMX_NO_SIM=1 scripts/screenshots.sh
    fi
    exit
fi

sim_pid=
work=$(mktemp -d)
cleanup() {
    if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

if [ -n "$use_sim" ]; then
    # The tool and the simulator share a private port map, so the scan finds the simulator as COM1.
    export XDG_DATA_HOME=$work/data
    "$build/qmx920-sim" --com 1 --log "$work/sim.log" &
    sim_pid=$!
    for _ in $(seq 50); do [ -e "$XDG_DATA_HOME/qmx920/ports/COM1" ] && break; sleep 0.1; done
    [ -e "$XDG_DATA_HOME/qmx920/ports/COM1" ] || { echo "run.sh: the simulator did not start" >&2; exit 1; }
fi

"$build/qmx920" "${args[@]}"
