#!/usr/bin/env bash
# The sanitizer stage, as test.sh runs it and as bench/run_suite_under_load.sh runs it beside a
# CPU load: the tests of the core, the command line, the simulator and the network built with
# AddressSanitizer and UndefinedBehaviorSanitizer. The tests labelled "window" run in the normal
# build and are neither built nor run here. Only the executables those tests run are built (a
# test's executable has the test's name).
#   scripts/sanitizer_stage.sh build DIR JOBS    configure and build DIR (Debug, sanitizers on)
#   scripts/sanitizer_stage.sh test DIR JOBS     run those tests in DIR, JOBS side by side
set -euo pipefail
cd "$(dirname "$0")/.."
what=${1:?build or test}
dir=${2:?the build directory}
jobs=${3:-$(nproc)}

case $what in
build)
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQMX_SANITIZE=ON -DQMX_WERROR=ON
    tests=$(cd "$dir" && ctest -N -LE window | sed -n 's/^ *Test *#[0-9]*: //p' | sort -u)
    targets=$(ninja -C "$dir" -t targets all | sed -n 's/^\([^/:]*\): .*/\1/p' | sort -u)
    mapfile -t asan_targets < <(comm -12 <(echo "$tests") <(echo "$targets"))
    cmake --build "$dir" -j "$jobs" --target qmx920-sim qmx920-cli "${asan_targets[@]}"
    ;;
test)
    cd "$dir"
    ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
        ctest --output-on-failure -j "$jobs" -LE window
    ;;
*)
    echo "sanitizer_stage.sh: build or test, not \"$what\"" >&2
    exit 2
    ;;
esac
