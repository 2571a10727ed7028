#!/usr/bin/env bash
# Bus monitor memory: the wire log's 10,000-frame ring filled from qmx::SerialPort on a
# pseudo-terminal that answers at once; what the frames hold and how resident memory grew.
# Writes the wire-ring section of RESULTS.md.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
bench_build_targets qmx920-wire-ring-bench
"$bench_build/bench/qmx920-wire-ring-bench" >"$bench_tmp/table.md"
{
    echo "## Bus monitor memory: the full ring of frames"
    echo
    echo "Measured $(date -u '+%Y-%m-%d %H:%M UTC') with \`bench/run_wire_ring_bench.sh\`"
    echo "($(bench_build_type) build, $(nproc) cores, $(uname -sr)): 10,000 status requests and their"
    echo "replies through qmx::Link into the wire log, whose ring keeps the last 10,000 frames; the port"
    echo "is qmx::SerialPort on a pseudo-terminal. Each frame keeps only its own bytes (before, each"
    echo "received frame held the serial port's 64 KiB read buffer: 44.5 → 85.6 MB)."
    echo
    cat "$bench_tmp/table.md"
} >"$bench_tmp/body.md"
bench_write_section wire-ring-bench "$bench_tmp/body.md"
cat "$bench_tmp/body.md"
