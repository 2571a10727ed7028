#!/usr/bin/env bash
# Lamp benchmark: the main window against qmx920-sim with a paint probe on every lamp, 20 ticks
# by default (--ticks N). Runs on a virtual X display under a window manager when xvfb-run and
# openbox are there (the paint then reaches an X server), offscreen otherwise. Writes the lamp
# section of RESULTS.md.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
bench_build_targets qmx920-sim qmx920-lamp-bench
bench_start_sim 1
bench=$bench_build/bench/qmx920-lamp-bench
status=0
if command -v xvfb-run >/dev/null && command -v openbox >/dev/null; then
    where="on Xvfb under openbox"
    xvfb-run -a -s "-screen 0 1280x1024x24" sh -c 'openbox >/dev/null 2>&1 & sleep 1; "$0" "$@"' \
        "$bench" "$@" >"$bench_tmp/table.md" || status=$?
else
    where="offscreen (no Xvfb or openbox here)"
    QT_QPA_PLATFORM=offscreen "$bench" "$@" >"$bench_tmp/table.md" || status=$?
fi
{
    echo "## Lamps: from each step of the sampling cycle to its paint"
    echo
    echo "Measured $(date -u '+%Y-%m-%d %H:%M UTC') with \`bench/run_lamp_bench.sh $*\`"
    echo "($(bench_build_type) build, $(nproc) cores, $(uname -sr)): the main window $where,"
    echo "on qmx::SerialPort against qmx920-sim, a paint probe on the 17 lamps."
    echo
    cat "$bench_tmp/table.md"
} >"$bench_tmp/body.md"
bench_write_section lamp-bench "$bench_tmp/body.md"
cat "$bench_tmp/body.md"
exit $status
