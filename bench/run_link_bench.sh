#!/usr/bin/env bash
# Link benchmark: qmx920-link-bench against qmx920-sim on a pseudo-terminal; writes the link
# section of RESULTS.md. BUILD_DIR picks the build directory (default: build/).
set -euo pipefail
source "$(dirname "$0")/lib.sh"
com=9
bench_build_targets qmx920-sim qmx920-link-bench
bench_start_sim "$com"
"$bench_build/bench/qmx920-link-bench" --com "$com" --count 200 --waits 5 >"$bench_tmp/table.md"
{
    echo "## Controller link: echo latency and wait cost"
    echo
    echo "Measured $(date -u '+%Y-%m-%d %H:%M UTC') with \`BUILD_DIR=${bench_build#"$bench_root"/} bench/run_link_bench.sh\`"
    echo "($(bench_build_type) build, $(nproc) cores, $(uname -sr)), against qmx920-sim on a"
    echo "pseudo-terminal through qmx::SerialPort and qmx::Link."
    echo
    cat "$bench_tmp/table.md"
} >"$bench_tmp/body.md"
bench_write_section link-bench "$bench_tmp/body.md"
cat "$bench_tmp/body.md"
