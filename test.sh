#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the normal build (warnings are errors,
# clang-tidy on the core), then the Debian package made from it and checked, then the tests of the
# core, the command line, the simulator and the network built with AddressSanitizer and
# UndefinedBehaviorSanitizer, then each fuzz target for a while. Each stage says how long it took,
# and the end lists them all, so that a slow run shows where its time went.
set -euo pipefail
cd "$(dirname "$0")"
root=$PWD

stage_times=()
current_stage=
# stage NAME COMMAND [ARGS...]: runs the command as one timed stage.
stage() {
    local name=$1 start=$SECONDS took
    shift
    current_stage=$name
    echo "==== $name"
    "$@"
    took=$((SECONDS - start))
    stage_times+=("$(printf '%-26s %5d s' "$name" "$took")")
    echo "==== $name: $took s"
    current_stage=
}
stage_summary() {
    local status=$?
    echo "==== stage times"
    [ ${#stage_times[@]} -eq 0 ] || printf '  %s\n' "${stage_times[@]}"
    [ -z "$current_stage" ] || echo "  $current_stage: failed after its start (exit status $status)"
    printf '  %-26s %5d s\n' total "$SECONDS"
}
trap stage_summary EXIT

stage setup scripts/setup.sh
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)
# Most tests wait on a controller's replies rather than compute: twice as many as there are cores
# run side by side without crowding each other.
test_jobs=$((jobs * 2))

# A compiler cache, when there is one, for every build below: the fresh clone's build then takes
# the normal build's objects instead of compiling them again. Paths are made relative to the tree
# (the clone lies inside build/), so that both trees' compilations look the same to ccache, and
# -Werror is left out of what ccache compares: the clone is built without it, as a user builds,
# and it changes no object. The normal build, with it, always compiles first and stops the run
# at a warning, so no object compiled with a warning is ever taken from the cache.
if command -v ccache >/dev/null; then
    export CMAKE_CXX_COMPILER_LAUNCHER=ccache CMAKE_C_COMPILER_LAUNCHER=ccache
    export CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=1 CCACHE_IGNOREOPTIONS=-Werror
fi

normal_build() {
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQMX_WERROR=ON
    cmake --build build -j "$jobs" 2>&1 | tee build/build.log
    # ccache shows a cached object's warnings again: a warning fails the run even where the
    # object came from the cache and -Werror had no say.
    if grep -E ': warning: ' build/build.log; then
        echo "test.sh: the build has warnings (above)" >&2
        return 1
    fi
}
normal_tests() { (cd build && ctest --output-on-failure -j "$test_jobs"); }
stage "build" normal_build
stage "tests" normal_tests

# The README's ./run.sh from a fresh clone, headless: it builds and starts the simulator, and
# the test page shows its readings. The clone goes inside build/ for the compiler cache's sake.
stage "fresh clone ./run.sh" env QMX_FRESH_CLONE_PARENT="$root/build" scripts/fresh_clone_run.sh

# Every source laid out by the one pinned clang-format.
stage "format" scripts/format_check.sh

# The core (no widgets) stays clean under clang-tidy's checks in .clang-tidy.
stage "clang-tidy" scripts/tidy.sh build

# The package as IT installs it: lintian, the installed programs, desktop entry, AppStream data.
stage "package" packaging/check_package.sh build

# The sanitizers watch the tests of the core, the command line, the simulator and the network
# (scripts/sanitizer_stage.sh, which the suite-under-load bench runs too).
sanitizer_build() { scripts/sanitizer_stage.sh build build-asan "$jobs"; }
sanitizer_tests() { scripts/sanitizer_stage.sh test build-asan "$test_jobs"; }
stage "sanitizer build" sanitizer_build
stage "sanitizer tests" sanitizer_tests

# Each fuzz target for about 20 s, built with clang in build-fuzz, on a scratch copy of its corpus.
stage "fuzzers" fuzz/run_fuzzers.sh 20
