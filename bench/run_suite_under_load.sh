#!/usr/bin/env bash
# The whole ctest suite with a CPU load beside it, as on a busy two-core machine: stress-ng keeps
# as many workers busy as there are cores (a shell loop per core without stress-ng). Every test
# that judges time does so from the tool's own time stamps, so the suite must pass all the same.
# Writes the suite-under-load section of RESULTS.md.
#   bench/run_suite_under_load.sh [--sanitizers] [CTEST_JOBS]
# CTEST_JOBS: default twice the cores, as test.sh runs them. With --sanitizers, test.sh's
# sanitizer stage instead (scripts/sanitizer_stage.sh: the tests but the window's, built with
# AddressSanitizer and UndefinedBehaviorSanitizer), into the suite-under-load-sanitizers section.
# BUILD_DIR picks the build directory (default: build/, build-asan/ with --sanitizers).
set -euo pipefail
sanitizers=
if [ "${1:-}" = --sanitizers ]; then
    sanitizers=1
    shift
    export BUILD_DIR=${BUILD_DIR:-$(cd "$(dirname "$0")/.." && pwd)/build-asan}
fi
source "$(dirname "$0")/lib.sh"
cores=$(nproc)
jobs=${1:-$((cores * 2))}
if [ -n "$sanitizers" ]; then
    "$bench_root/scripts/sanitizer_stage.sh" build "$bench_build" "$cores"
    suite=("$bench_root/scripts/sanitizer_stage.sh" test "$bench_build" "$jobs")
    section=suite-under-load-sanitizers
    title="The sanitizer stage under CPU load"
    what="\`scripts/sanitizer_stage.sh test\` with $jobs jobs"
else
    bench_build_targets all
    suite=(ctest -j "$jobs" --output-on-failure)
    section=suite-under-load
    title="The whole suite under CPU load"
    what="\`ctest -j $jobs\`"
fi

if command -v stress-ng >/dev/null; then
    load="stress-ng --cpu $cores"
    bench_background stress-ng --cpu "$cores" --timeout 0 --quiet
else
    load="$cores busy shell loops (stress-ng is not installed)"
    for _ in $(seq "$cores"); do
        bench_background bash -c 'while :; do :; done'
    done
fi
sleep 2
read -r load_before _ </proc/loadavg

start=$(date +%s)
status=0
(cd "$bench_build" && QT_QPA_PLATFORM=offscreen "${suite[@]}") >"$bench_tmp/ctest.out" 2>&1 ||
    status=$?
took=$(($(date +%s) - start))
read -r load_after _ </proc/loadavg
bench_stop_background
cat "$bench_tmp/ctest.out"

summary=$(grep -E '^[0-9]+% tests passed' "$bench_tmp/ctest.out" | tail -1)
failed=$(sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (.*)$/\1/p' "$bench_tmp/ctest.out" | paste -sd ',' |
    sed 's/,/, /g')
# ctest keeps every test's output, passed or not, in its last log.
soak=$(grep -hE 'soak: (overlapping_exchanges|interleaved)=' \
    "$bench_build/Testing/Temporary/LastTest.log" 2>/dev/null |
    sed 's/.*soak: //' | paste -sd ',' | sed 's/,/, /g')
if [ "$status" -eq 0 ]; then verdict="passed"; else verdict="FAILED (exit status $status)"; fi
{
    echo "## $title"
    echo
    bench_measured "$0" ${sanitizers:+--sanitizers} "$@"
    echo "($(bench_machine)): $what with $load"
    echo "beside it. The suite $verdict."
    echo
    echo "| Measure | Target | Result |"
    echo "|---|---|---|"
    echo "| Tests | all pass | ${summary:-no summary} |"
    echo "| Tests failed | none | ${failed:-none} |"
    echo "| Wall time of the suite | | $took s |"
    echo "| Load average (1 min) as the suite started; as it ended | | $load_before; $load_after |"
    echo "| Soak: overlaps by the tool's own record; by the simulator's clock (reported only) | 0; — | ${soak:-not run} |"
} >"$bench_tmp/body.md"
bench_write_section "$section" "$bench_tmp/body.md"
cat "$bench_tmp/body.md"
exit "$status"
