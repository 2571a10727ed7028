# Shared by the benchmark scripts: building, a simulator on a private port map, and writing one
# section of RESULTS.md between its markers.

bench_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bench_build=${BUILD_DIR:-$bench_root/build}
bench_tmp=$(mktemp -d)
# Every process a script starts in the background (simulators, converters, a CPU load): stopped
# by bench_stop_background, and at the latest when the script exits.
bench_sim_pids=()

bench_stop_background() {
    local pid
    for pid in "${bench_sim_pids[@]}"; do
        kill -TERM "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    bench_sim_pids=()
}

bench_cleanup() {
    bench_stop_background
    rm -rf "$bench_tmp"
}
trap bench_cleanup EXIT

# bench_background COMMAND [ARGS...]: runs it in the background, silent, until
# bench_stop_background or the script's end.
bench_background() {
    "$@" >/dev/null 2>&1 </dev/null &
    bench_sim_pids+=("$!")
}

bench_build_targets() {
    if [ ! -f "$bench_build/CMakeCache.txt" ]; then
        cmake -S "$bench_root" -B "$bench_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
    fi
    cmake --build "$bench_build" --target "$@"
}

# bench_start_sim COM [OPTIONS...]: qmx920-sim as COM<COM> under $bench_tmp/xdg (exported), its
# frame log in $bench_tmp/sim.log (COM<COM>.log for every further simulator).
bench_start_sim() {
    local com=$1 log=$bench_tmp/sim.log out=$bench_tmp/sim.out pid
    shift
    if [ ${#bench_sim_pids[@]} -gt 0 ]; then
        log=$bench_tmp/COM$com.log
        out=$bench_tmp/COM$com.out
    fi
    export XDG_DATA_HOME=$bench_tmp/xdg
    "$bench_build/qmx920-sim" --com "$com" --log "$log" "$@" >"$out" 2>&1 </dev/null &
    pid=$!
    bench_sim_pids+=("$pid")
    for _ in $(seq 200); do
        [ -L "$XDG_DATA_HOME/qmx920/ports/COM$com" ] && return 0
        kill -0 "$pid" 2>/dev/null || { cat "$out" >&2; exit 1; }
        sleep 0.05
    done
    echo "qmx920-sim did not come up" >&2
    exit 1
}

bench_build_type() { sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$bench_build/CMakeCache.txt"; }

# bench_measured SCRIPT [ARGS...]: the first line of a section, when and how it was measured.
bench_measured() {
    local call="bench/$(basename "$1")"
    shift
    call="BUILD_DIR=${bench_build#"$bench_root"/} $call${*:+ $*}"
    echo "Measured $(date -u '+%Y-%m-%d %H:%M UTC') with \`$call\`"
}

# "RelWithDebInfo build, 2 cores, Linux 6.1.0": what the figures were measured on.
bench_machine() { echo "$(bench_build_type) build, $(nproc) cores, $(uname -sr)"; }

# bench_write_section NAME FILE: puts FILE between <!-- NAME --> and <!-- /NAME --> in RESULTS.md.
bench_write_section() {
    local name=$1 body=$2 results=$bench_root/bench/RESULTS.md
    { echo "<!-- $name -->"; cat "$body"; echo "<!-- /$name -->"; } >"$bench_tmp/section.md"
    [ -f "$results" ] || printf '# Benchmark results\n' >"$results"
    if grep -q "^<!-- $name -->\$" "$results"; then
        awk -v section="$bench_tmp/section.md" -v open="<!-- $name -->" -v closing="<!-- /$name -->" '
            $0 == open { while ((getline line < section) > 0) print line; skip = 1; next }
            $0 == closing { skip = 0; next }
            !skip { print }
        ' "$results" >"$bench_tmp/RESULTS.md"
    else
        { cat "$results"; echo; cat "$bench_tmp/section.md"; } >"$bench_tmp/RESULTS.md"
    fi
    cp "$bench_tmp/RESULTS.md" "$results"
}
