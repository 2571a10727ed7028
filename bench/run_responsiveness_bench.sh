#!/usr/bin/env bash
# Responsiveness benchmark: qmx920-responsiveness-bench probes the window's event loop with a
# 10 ms timer through the operator's work against the simulated controller in memory, and
# writes the responsiveness section of RESULTS.md. BUILD_DIR picks the build directory (default:
# build/).
set -euo pipefail
source "$(dirname "$0")/lib.sh"
bench_build_targets qmx920-responsiveness-bench
export XDG_CONFIG_HOME=$bench_tmp/config XDG_DATA_HOME=$bench_tmp/data
QT_QPA_PLATFORM=offscreen "$bench_build/bench/qmx920-responsiveness-bench" "$@" \
    >"$bench_tmp/table.md"
{
    echo "## Responsiveness: the longest stall of the window's event loop"
    echo
    echo "Measured $(date -u '+%Y-%m-%d %H:%M UTC') with \`BUILD_DIR=${bench_build#"$bench_root"/} bench/run_responsiveness_bench.sh${*:+ $*}\`"
    echo "($(bench_build_type) build, $(nproc) cores, $(uname -sr)): the windows offscreen, the"
    echo "simulated controller in memory; a 10 ms timer on the window's thread, a stall is how"
    echo "much later than 10 ms its next tick came. Goal: no stall over 50 ms."
    echo
    cat "$bench_tmp/table.md"
} >"$bench_tmp/body.md"
bench_write_section responsiveness-bench "$bench_tmp/body.md"
cat "$bench_tmp/body.md"
