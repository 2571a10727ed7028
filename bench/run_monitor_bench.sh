#!/usr/bin/env bash
# Sampling benchmark: the main window offscreen against qmx920-sim on a pseudo-terminal (COM1 of
# a private port map): tick periods, CPU over steady sampling, resident memory over a long run.
# Writes the sampling section of RESULTS.md. Options pass to qmx920-monitor-bench
# (--ticks N --cpu-seconds S --memory-minutes M; defaults 15, 60 and 10).
set -euo pipefail
source "$(dirname "$0")/lib.sh"
bench_build_targets qmx920-sim qmx920-monitor-bench
bench_start_sim 1
QT_QPA_PLATFORM=offscreen "$bench_build/bench/qmx920-monitor-bench" "$@" >"$bench_tmp/table.md"
{
    echo "## Sampling cycle: tick periods, CPU and memory"
    echo
    echo "Measured $(date -u '+%Y-%m-%d %H:%M UTC') with \`bench/run_monitor_bench.sh $*\`"
    echo "($(bench_build_type) build, $(nproc) cores, $(uname -sr)): the main window offscreen on"
    echo "qmx::SerialPort against qmx920-sim on a pseudo-terminal, sampling without pause."
    echo
    cat "$bench_tmp/table.md"
} >"$bench_tmp/body.md"
bench_write_section monitor-bench "$bench_tmp/body.md"
cat "$bench_tmp/body.md"
