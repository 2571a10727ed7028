#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the normal build (warnings are errors,
# clang-tidy on the core), then the Debian package made from it and checked, then the same tests
# built with AddressSanitizer and UndefinedBehaviorSanitizer, then each fuzz target for a while.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)
# Most tests wait on a controller's replies rather than compute: twice as many as there are cores
# run side by side without crowding each other.
test_jobs=$((jobs * 2))

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQMX_WERROR=ON
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$test_jobs")

# The README's ./run.sh from a fresh clone, headless: it builds and starts the simulator, and
# the test page shows its readings.
scripts/fresh_clone_run.sh

# The core (no widgets) stays clean under clang-tidy's checks in .clang-tidy.
scripts/tidy.sh build

# The package as IT installs it: lintian, the installed programs, desktop entry, AppStream data.
packaging/check_package.sh build

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQMX_SANITIZE=ON -DQMX_WERROR=ON
cmake --build build-asan -j "$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --output-on-failure -j "$test_jobs")

# Each fuzz target for about 30 s, built with clang in build-fuzz, on a scratch copy of its corpus.
fuzz/run_fuzzers.sh 30
