#!/usr/bin/env bash
# clang-tidy over every source of the core's libraries, the shared texts, the simulator, the
# report, the window texts and the command line: the list comes from the build's targets
# (tidy-files.txt, written by CMake), so no file is missed. Fails on any finding. Argument: a configured build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
mapfile -t files < "$build/tidy-files.txt"
# run-clang-tidy always asks for colours: the escapes go, or no finding would match below.
pattern="^($(printf '%s\n' "${files[@]}" | sed 's/[.[\*^$()+?{|]/\\&/g' | paste -sd'|'))\$"
out=$(run-clang-tidy -quiet -p "$build" -j "$(nproc)" "$pattern" 2>&1 | sed 's/\x1b\[[0-9;]*m//g') || true
findings=$(printf '%s\n' "$out" | grep -E ': (warning|error): ' || true)
if [ -n "$findings" ]; then
    printf '%s\n' "$findings"
    echo "clang-tidy: the core has findings (see above)" >&2
    exit 1
fi
echo "clang-tidy: ${#files[@]} files, clean"
