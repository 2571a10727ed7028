#!/usr/bin/env bash
# Screenshots of the start window, the test page, the parameter page, the comparison with the
# controller, the message of a write whose read-back differs and the note it leaves, the bus
# monitor, the trends with a CSV log running and the status bar saying so after they close, the
# status bar's tip naming the network port that COM1 is mapped to (the simulator's own), in
# Chinese and in English, taken on a virtual X server under a window manager (openbox) into
# docs/screenshots/, each with its title bar and frame, the first page of a commissioning report
# drawn with pdftoppm, and the test station with four simulated units (three on test fixtures)
# before the start, with its operator's questions open, and at the end. The test page is taken
# after two sampling ticks against the simulator, with live readings and lamps; the trends after
# twelve more.
# Environment: QMX_BUILD_DIR (default build/), QMX_SHOT_DIR (default docs/screenshots/),
# QMX_NO_SIM=1 to run without the simulator (a bare pseudo-terminal then stands in as COM1).
# With the simulator, a test page that shows no reading from it fails the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QMX_BUILD_DIR:-$root/build}
out=${QMX_SHOT_DIR:-$root/docs/screenshots}

if [ -z "${QMX_SHOT_INNER:-}" ]; then
    exec "$root/scripts/with_window_manager.sh" env QMX_SHOT_INNER=1 bash ${QMX_SHOT_TRACE:+-x} "$0" "$@"
fi

[ -x "$build/qmx920" ] || { echo "screenshots: $build/qmx920 is not built" >&2; exit 1; }
mkdir -p "$out"
work=$(mktemp -d)
export XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config
ports=$XDG_DATA_HOME/qmx920/ports
mkdir -p "$ports"
helper_pid=
station_pids=()
cleanup() {
    if [ -n "$helper_pid" ]; then kill "$helper_pid" 2>/dev/null || true; wait "$helper_pid" 2>/dev/null || true; fi
    for pid in "${station_pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

# Something must answer on COM1, or the start-up stops at its no-port warning.
with_sim=
if [ -z "${QMX_NO_SIM:-}" ]; then
    [ -x "$build/qmx920-sim" ] || { echo "screenshots: $build/qmx920-sim is not built" >&2; exit 1; }
    with_sim=1
    # It keeps an upper voltage limit 5 V lower than written: the read-back after the write
    # shows the message that names it.
    # COM1 goes to its own converter by a port map file, as on a site: the status bar's tip says so.
    "$build/qmx920-sim" --com 1 --store-offset 9:-5 --log "$work/sim.log" --tcp 0 \
        >"$work/sim.out" 2>&1 &
    helper_pid=$!
    for _ in $(seq 100); do grep -q 'serving ' "$work/sim.out" && break; sleep 0.1; done
    url=$(sed -n 's/.*serving \([^ ]*\).*/\1/p' "$work/sim.out")
    [ -n "$url" ] || { echo "screenshots: the simulator serves no network port" >&2; cat "$work/sim.out" >&2; exit 1; }
    mkdir -p "$XDG_CONFIG_HOME/qmx920"
    echo "COM1=$url" >"$XDG_CONFIG_HOME/qmx920/ports.ini"
else
    python3 -c 'import os, pty, sys, time
m, s = pty.openpty()
os.symlink(os.ttyname(s), sys.argv[1])
time.sleep(3600)' "$ports/COM1" &
    helper_pid=$!
fi
for _ in $(seq 50); do [ -e "$ports/COM1" ] && break; sleep 0.1; done
[ -e "$ports/COM1" ] || { echo "screenshots: COM1 did not appear" >&2; exit 1; }

# The test station's units on COM2 to COM4: units on test fixtures, one with a source voltage
# below its limit, one near a limit; the plan asks the operator about a lamp.
station_pids=()
if [ -n "$with_sim" ]; then
    cat >"$work/eol.yaml" <<'PLAN'
name: QMX920 end of line
version: "2026.3"
steps:
  - {name: Firmware, check: {version: "1.2"}}
  - {name: Source I lamp, prompt: "Is the 1# Normal lamp lit?"}
  - name: Source I voltages
    measure:
      samples: 2
      limits: {ua1: {min: 207, max: 253, marginal: 5}, ub1: [207, 253], uc1: [207, 253]}
PLAN
    export QMX_SHOT_PLAN=$work/eol.yaml
    for unit in "2 ua1=230" "3 ua1=190" "4 ua1=250"; do
        set -- $unit
        echo "0 set $2 ub1=229 uc1=231" >"$work/unit$1.script"
        "$build/qmx920-sim" --com "$1" --fixture --script "$work/unit$1.script" \
            --log "$work/sim$1.log" >"$work/sim$1.out" 2>&1 &
        station_pids+=($!)
    done
    for com in 2 3 4; do
        for _ in $(seq 50); do [ -e "$ports/COM$com" ] && break; sleep 0.1; done
    done
fi

# QMX_SHOT_SCREENS=1 keeps the whole screen too, as NAME_screen.png: where the windows open.
shoot() { # name geometry
    import -window root -crop "$2" +repage "$out/$1.png"
    echo "screenshots: $out/$1.png"
    if [ -n "${QMX_SHOT_SCREENS:-}" ]; then import -window root "$out/$1_screen.png"; fi
}

for lang in zh en; do
    # The tool announces each state with its window's geometry and moves on at each line we send.
    mkfifo "$work/to-$lang" "$work/from-$lang"
    QMX_SHOT_REPORT=$work/report-$lang.pdf \
        "$build/qmx920" --screenshot-mode --lang "$lang" <"$work/to-$lang" >"$work/from-$lang" \
        2>"$work/app-$lang.err" &
    app_pid=$!
    exec {to}>"$work/to-$lang" {from}<"$work/from-$lang"
    while read -r state geometry <&"$from"; do
        case $state in
        start) shoot "start_window_$lang" "$geometry" ;;
        test) shoot "test_page_$lang" "$geometry" ;;
        test-silent)
            shoot "test_page_$lang" "$geometry"
            if [ -n "$with_sim" ]; then
                echo "screenshots: the test page shows no reading from the simulator" >&2
                cat "$work/sim.out" >&2 || true
                kill "$app_pid" 2>/dev/null || true
                exit 1
            fi
            ;;
        param)
            shoot "parameter_page_$lang" "$geometry"
            # The comparison and the write need a controller that answers.
            [ -n "$with_sim" ] || break
            ;;
        compare) shoot "compare_$lang" "$geometry" ;;
        mismatch) shoot "write_mismatch_$lang" "$geometry" ;;
        writenote) shoot "write_note_$lang" "$geometry" ;;
        csvnote) shoot "csv_log_status_$lang" "$geometry" ;;
        porttip) shoot "port_tip_$lang" "$geometry" ;;
        busmonitor) shoot "bus_monitor_$lang" "$geometry" ;;
        trends) shoot "trends_$lang" "$geometry" ;;
        report)
            pdftoppm -png -r 70 -f 1 -l 1 -singlefile "$work/report-$lang.pdf" "$out/report_$lang"
            echo "screenshots: $out/report_$lang.png"
            ;;
        station) shoot "station_ready_$lang" "$geometry" ;;
        station-running) shoot "station_running_$lang" "$geometry" ;;
        station-end) shoot "station_end_$lang" "$geometry" ;;
        esac
        echo >&"$to" || true
    done
    exec {to}>&- {from}<&-
    wait "$app_pid" || { cat "$work/app-$lang.err" >&2; exit 1; }
done
