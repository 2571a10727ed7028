#!/usr/bin/env bash
# Builds the fuzz targets with clang in their own build directory and runs each for
# DURATION_SECONDS on a scratch copy of its committed corpus, so the committed corpus never grows.
# Exits non-zero on any crash, timeout, out-of-memory or sanitizer report; what triggered it is
# kept in <build>/fuzz-artifacts/<target>/.
set -euo pipefail
if [ $# -ne 1 ] || ! [[ $1 =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: $0 DURATION_SECONDS" >&2
    exit 2
fi
duration=$1
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QMX_FUZZ_BUILD_DIR:-$root/build-fuzz}
targets=(fuzz_replies fuzz_echo fuzz_value_text fuzz_config_file)

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQMX_FUZZ=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=()
for t in "${targets[@]}"; do
    corpus=$scratch/$t
    artifacts=$build/fuzz-artifacts/$t
    rm -rf "$artifacts"
    mkdir -p "$corpus" "$artifacts"
    cp "$root/fuzz/corpus/$t/"* "$corpus/"
    log=$artifacts/fuzz.log
    echo "== $t: ${duration}s"
    status=0
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
        UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
        "$build/fuzz/$t" -max_total_time="$duration" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" >"$log" 2>&1 || status=$?
    grep -E '^(#[0-9]+ +DONE|stat::number_of_executed_units)' "$log" || true
    # A report that did not stop the run still counts.
    reports='ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:|invariant broken'
    if [ "$status" -ne 0 ] || grep -qE "$reports" "$log"; then
        tail -n 60 "$log"
        echo "!! $t failed (exit $status); log and input in $artifacts" >&2
        failed+=("$t")
    fi
done
if ((${#failed[@]})); then
    echo "fuzzing found faults in: ${failed[*]}" >&2
    exit 1
fi
echo "all fuzz targets ran ${duration}s without a fault"
