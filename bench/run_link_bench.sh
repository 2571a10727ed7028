#!/usr/bin/env bash
# Link benchmark: builds what it needs, starts qmx920-sim on a pseudo-terminal under a private
# XDG_DATA_HOME, runs qmx920-link-bench against it and writes the link section of RESULTS.md.
# BUILD_DIR picks the build directory (default: build/).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
com=9

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" --target qmx920-sim qmx920-link-bench

tmp=$(mktemp -d)
sim_pid=
cleanup() {
    if [ -n "$sim_pid" ]; then
        kill -TERM "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
    fi
    rm -rf "$tmp"
}
trap cleanup EXIT

export XDG_DATA_HOME=$tmp/xdg
"$build/qmx920-sim" --com "$com" --log "$tmp/sim.log" >"$tmp/sim.out" 2>&1 </dev/null &
sim_pid=$!
for _ in $(seq 200); do
    [ -L "$XDG_DATA_HOME/qmx920/ports/COM$com" ] && break
    kill -0 "$sim_pid" 2>/dev/null || { cat "$tmp/sim.out" >&2; exit 1; }
    sleep 0.05
done

"$build/qmx920-link-bench" --com "$com" --count 200 --waits 5 >"$tmp/table.md"
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")

{
    echo "<!-- link-bench -->"
    echo "## Controller link: echo latency and wait cost"
    echo
    echo "Measured $(date -u '+%Y-%m-%d %H:%M UTC') with \`BUILD_DIR=${build#"$root"/} bench/run_link_bench.sh\`"
    echo "(${build_type:-default} build, $(nproc) cores, $(uname -sr)), against qmx920-sim on a"
    echo "pseudo-terminal through qmx::SerialPort and qmx::Link."
    echo
    cat "$tmp/table.md"
    echo "<!-- /link-bench -->"
} >"$tmp/section.md"

results=$root/bench/RESULTS.md
[ -f "$results" ] || printf '# Benchmark results\n' >"$results"
if grep -q '^<!-- link-bench -->$' "$results"; then
    awk -v section="$tmp/section.md" '
        $0 == "<!-- link-bench -->" { while ((getline line < section) > 0) print line; skip = 1; next }
        $0 == "<!-- /link-bench -->" { skip = 0; next }
        !skip { print }
    ' "$results" >"$tmp/RESULTS.md"
else
    { cat "$results"; echo; cat "$tmp/section.md"; } >"$tmp/RESULTS.md"
fi
cp "$tmp/RESULTS.md" "$results"
cat "$tmp/section.md"
