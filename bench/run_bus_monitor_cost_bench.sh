#!/usr/bin/env bash
# Bus monitor cost over a long job: the main window under openbox on a virtual 1280x1024 screen
# (as an operator's desktop, where painting costs what it costs there) against qmx920-sim on a
# pseudo-terminal, sampling without pause; CPU and resident memory every interval with the
# monitor closed, open and following, and closed again. Writes the bus-monitor-cost section of
# RESULTS.md. Options pass to qmx920-bus-monitor-cost-bench: --open-minutes M (default 60),
# --closed-minutes M (default 5), --interval S (default 60), --prefill (the ring full from the
# start, for short runs).
set -euo pipefail
source "$(dirname "$0")/lib.sh"
bench_build_targets qmx920-sim qmx920-bus-monitor-cost-bench
bench_start_sim 1
QMX_SCREEN=1280x1024 "$bench_root/scripts/with_window_manager.sh" \
    "$bench_build/bench/qmx920-bus-monitor-cost-bench" "$@" >"$bench_tmp/table.md"
{
    echo "## Bus monitor over a long job: CPU and resident memory"
    echo
    bench_measured "$0" "$@"
    echo "($(bench_machine), load average $(cut -d' ' -f1-3 /proc/loadavg) at the end): the main"
    echo "window under openbox on a virtual 1280x1024 screen, on qmx::SerialPort against qmx920-sim on"
    echo "a pseudo-terminal, sampling without pause (the table counts its ticks and frames). CPU is the"
    echo "whole program's, in % of one core, over each interval; the ring keeps the last 10,000 frames"
    echo "and is full once that many have passed (the "Frames kept" column)."
    echo
    cat "$bench_tmp/table.md"
} >"$bench_tmp/body.md"
bench_write_section bus-monitor-cost-bench "$bench_tmp/body.md"
cat "$bench_tmp/body.md"
