#!/usr/bin/env bash
# Diagnostics benchmark: the main window offscreen against qmx920-sim on a pseudo-terminal (COM1
# of a private port map), sampling without pause: CPU with the bus monitor never opened, open and
# closed again, and with the trends open; the cost of recording and describing one frame. Writes
# the diagnostics section of RESULTS.md. Options pass to qmx920-diagnostics-bench (--seconds S,
# default 60, for each measurement).
set -euo pipefail
source "$(dirname "$0")/lib.sh"
bench_build_targets qmx920-sim qmx920-diagnostics-bench
bench_start_sim 1
QT_QPA_PLATFORM=offscreen "$bench_build/bench/qmx920-diagnostics-bench" "$@" >"$bench_tmp/table.md"
{
    echo "## Diagnostics: what the bus monitor and the trends cost while sampling"
    echo
    echo "Measured $(date -u '+%Y-%m-%d %H:%M UTC') with \`bench/run_diagnostics_bench.sh $*\`"
    echo "($(bench_build_type) build, $(nproc) cores, $(uname -sr)): the main window offscreen on"
    echo "qmx::SerialPort against qmx920-sim on a pseudo-terminal, sampling without pause. The wire"
    echo "log records every frame from the start; a closed monitor draws nothing."
    echo
    cat "$bench_tmp/table.md"
} >"$bench_tmp/body.md"
bench_write_section diagnostics-bench "$bench_tmp/body.md"
cat "$bench_tmp/body.md"
