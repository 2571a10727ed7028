#!/usr/bin/env bash
# clang-tidy over the core: the link, the pure parameter code, the sampling cycle, the records
# (frame meanings, wire log, trend, CSV log, report), the texts, the simulator and the command
# line. Fails on any finding. Argument: a configured build folder (compile_commands.json).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
core="^$PWD/(core/[^/]*/[^/]*|sim/[^/]*|cli/[^/]*|report/[^/]*|ui/(texts|prompts))\\.cpp\$"
# run-clang-tidy always asks for colours: the escapes go, or no finding would match below.
out=$(run-clang-tidy -quiet -p "$build" -j "$(nproc)" "$core" 2>&1 | sed 's/\x1b\[[0-9;]*m//g') || true
findings=$(printf '%s\n' "$out" | grep -E ': (warning|error): ' || true)
if [ -n "$findings" ]; then
    printf '%s\n' "$findings"
    echo "clang-tidy: the core has findings (see above)" >&2
    exit 1
fi
echo "clang-tidy: the core is clean"
