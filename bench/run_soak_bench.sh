#!/usr/bin/env bash
# Long soak: the fault soak test (test_soak) for 30 minutes against qmx920-sim with random faults
# on a pseudo-terminal (COM1 of a private port map); writes the soak section of RESULTS.md.
#   bench/run_soak_bench.sh [SECONDS [SEED]]     defaults 1800 and 1
# BUILD_DIR picks the build directory (default: build/).
set -euo pipefail
source "$(dirname "$0")/lib.sh"
seconds=${1:-1800}
seed=${2:-1}
bench_build_targets qmx920-sim test_soak
bench_start_sim 1 --random-faults 0.2 --seed "$seed" --state "$bench_tmp/state"
status=0
QT_QPA_PLATFORM=offscreen QMX_SIM_DIR=$bench_tmp QMX_SOAK_SECONDS=$seconds QMX_SOAK_SEED=$seed \
    QMX_SOAK_REPORT=$bench_tmp/report "$bench_build/tests/reliability/test_soak" \
    >"$bench_tmp/test.out" 2>&1 || status=$?
cat "$bench_tmp/test.out"
[ -f "$bench_tmp/report" ] || { echo "the soak wrote no report" >&2; exit 1; }
value() { sed -n "s/^$1=//p" "$bench_tmp/report"; }
if [ "$status" -eq 0 ]; then verdict="passed"; else verdict="FAILED (exit status $status)"; fi
faults=$(sed -n 's/^fault_\(.*\)=\(.*\)/\1 \2/p' "$bench_tmp/report" | paste -sd ',' | sed 's/,/, /g')
actions=$(sed -n 's/^action \(.*\)=\(.*\)/\1 \2/p' "$bench_tmp/report" | paste -sd ',' | sed 's/,/, /g')
{
    echo "## Long fault soak"
    echo
    echo "Measured $(date -u '+%Y-%m-%d %H:%M UTC') with \`BUILD_DIR=${bench_build#"$bench_root"/} bench/run_soak_bench.sh${*:+ $*}\`"
    echo "($(bench_build_type) build, $(nproc) cores, $(uname -sr)): the soak test's scripted operator"
    echo "on the main window (offscreen, qmx::SerialPort) against \`qmx920-sim --random-faults 0.2"
    echo "--seed $seed\` on a pseudo-terminal, for $seconds s. The test $verdict."
    echo
    echo "| Measure | Target | Result |"
    echo "|---|---|---|"
    echo "| Operator actions (clicks, edits, page changes, files) | | $(value operations) |"
    echo "| Sampling ticks | | $(value ticks) |"
    echo "| Confirmed writes | | $(value confirmed_writes) |"
    echo "| Items checked against the controller at the end: last write confirmed; last write cancelled | all equal | $(value items_checked_confirmed); $(value items_checked_cancelled) |"
    echo "| Writes that failed three tries (Retry/Cancel shown) | | $(value write_failures_prompted) |"
    echo "| No-reply messages (reads, commands) | | $(value no_response_messages) |"
    echo "| Longest operation, click to end | < 60 s | $(value longest_operation_ms) ms |"
    echo "| Exchanges overlapping on the line, by the tool's own record | 0 | $(value overlapping_exchanges) |"
    echo "| Overlaps the simulator saw by its arrival clock (reported, not judged) | | $(value interleaved) |"
    echo "| Resident memory after warm-up; peak; end | end − warm-up ≤ 4 MB | $(value rss_warm_mb) MB; $(value rss_peak_mb) MB; $(value rss_end_mb) MB |"
    echo "| Faults the simulator put on answers | | $(value faults) |"
    echo
    echo "Faults by kind: $faults."
    echo
    echo "Operator actions by kind: $actions."
} >"$bench_tmp/body.md"
bench_write_section soak-bench "$bench_tmp/body.md"
cat "$bench_tmp/body.md"
exit "$status"
