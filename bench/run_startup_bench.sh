#!/usr/bin/env bash
# Start-up benchmark: qmx920-startup-bench creates the main window and runs its start-up (scan of
# COM1 to COM17, qmx920-sim on a pseudo-terminal as COM1 of a private port map) several times;
# writes the start-up section of RESULTS.md. Options pass to qmx920-startup-bench (--runs N,
# default 11). BUILD_DIR picks the build directory (default: build/).
set -euo pipefail
source "$(dirname "$0")/lib.sh"
bench_build_targets qmx920-sim qmx920-startup-bench
bench_start_sim 1
QT_QPA_PLATFORM=offscreen "$bench_build/bench/qmx920-startup-bench" "$@" >"$bench_tmp/table.md"
{
    echo "## Start-up: creating the main window to the end of its start-up"
    echo
    echo "Measured $(date -u '+%Y-%m-%d %H:%M UTC') with \`BUILD_DIR=${bench_build#"$bench_root"/} bench/run_startup_bench.sh${*:+ $*}\`"
    echo "($(bench_build_type) build, $(nproc) cores, $(uname -sr)): the main window offscreen on"
    echo "qmx::SerialPort, seventeen ports tried, qmx920-sim on a pseudo-terminal as COM1."
    echo
    cat "$bench_tmp/table.md"
} >"$bench_tmp/body.md"
bench_write_section startup-bench "$bench_tmp/body.md"
cat "$bench_tmp/body.md"
