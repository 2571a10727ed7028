#!/usr/bin/env bash
# Command-line benchmark: qmx920-cli against qmx920-sim --paced (9600 baud 8N2, 1.146 ms a byte)
# on pseudo-terminals. Times read and write of one controller against the bytes' own line time
# and the window's fixed waits, and one call on 1, 4 and 8 controllers; writes the cli section of
# RESULTS.md. Argument: runs per measure (default 11). BUILD_DIR picks the build directory.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
runs=${1:-11}
bench_build_targets qmx920-sim qmx920-cli
cli=$bench_build/qmx920-cli
for com in 1 2 3 4 5 6 7 8; do
    bench_start_sim "$com" --paced --seed "$com"
done
export LANG=C.UTF-8 LC_ALL=C.UTF-8
byte_ms=$(awk 'BEGIN { printf "%.4f", 11 * 1000 / 9600 }')
golden=$bench_tmp/golden.Qcf
"$cli" read --com 1 -o "$golden" >/dev/null

now_ms() { awk -v ns="$(date +%s%N)" 'BEGIN { printf "%.1f", ns / 1e6 }'; }
# Milliseconds of the day of a frame-log line's time stamp.
log_ms() { awk -F'[:. ]' '{ print (($1 * 60 + $2) * 60 + $3) * 1000 + $4 }'; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# timed NAME ARGS...: runs qmx920-cli $runs times; NAME.wall gets each call's wall time, NAME.line
# the time COM1's simulator saw from the call's first request to its last answer's last byte.
timed() {
    local name=$1 i before start end
    shift
    : >"$bench_tmp/$name.wall"
    : >"$bench_tmp/$name.line"
    for i in $(seq "$runs"); do
        before=$(wc -l <"$bench_tmp/sim.log")
        start=$(now_ms)
        "$cli" "$@" >"$bench_tmp/out" 2>&1 || { cat "$bench_tmp/out" >&2; exit 1; }
        end=$(now_ms)
        awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f\n", b - a }' >>"$bench_tmp/$name.wall"
        tail -n +"$((before + 1))" "$bench_tmp/sim.log" >"$bench_tmp/run.log"
        first=$(grep -m1 ' RX ' "$bench_tmp/run.log" | log_ms)
        last=$(grep ' TX ' "$bench_tmp/run.log" | tail -n 1 | log_ms)
        echo $((last - first)) >>"$bench_tmp/$name.line"
    done
}
med() { median <"$bench_tmp/$1"; }
calc() { awk "BEGIN { printf \"%.${2:-1}f\", $1 }"; }
verdict() { awk -v v="$1" -v t="$2" 'BEGIN { print (v <= t) ? "met" : "NOT met" }'; }

timed read1 read --com 1
timed write1 write --com 1 "$golden"
timed read4 read --com 1-4
timed read8 read --com 1-8
timed write4 write --com 1-4 "$golden"
timed write8 write --com 1-8 "$golden"

# Bytes on the line: a read is three requests of 6 bytes and replies of 9, 19 and 18 bytes; a
# write is the backup read, eleven frames of 8 bytes each echoed, and the read-back of functions
# 1 and 3; the write's closing hold is 500 ms.
read_bytes=$((3 * 6 + 9 + 19 + 18))
write_bytes=$((read_bytes + 11 * 16 + 2 * 6 + 9 + 19))
read_line=$(calc "$read_bytes * $byte_ms")
read_goal=$(calc "1.5 * $read_line")
write_line=$(calc "$write_bytes * $byte_ms + 500")
window_read=$((3 * 400))
window_write=$(calc "11 * 16 * $byte_ms + 500")
window_checked=$(calc "$window_write + 3 * 400 + 2 * 400")
r1=$(med read1.line)
w1=$(med write1.line)
ratio_read=$(calc "$(med read8.wall) / $(med read1.wall)" 2)
ratio_write=$(calc "$(med write8.wall) / $(med write1.wall)" 2)

{
    echo "## Command line: one controller against the line, several at once"
    echo
    echo "Measured $(date -u '+%Y-%m-%d %H:%M UTC') with \`BUILD_DIR=${bench_build#"$bench_root"/} bench/run_cli_bench.sh${*:+ $*}\`"
    echo "($(bench_build_type) build, $(nproc) cores, $(uname -sr)): qmx920-cli against"
    echo "\`qmx920-sim --paced\` (each answer starts when the request's last byte would have"
    echo "arrived, then one byte every $byte_ms ms; the simulated controller's own answer time is"
    echo "0), medians of $runs calls. \"On the line\" is what COM1's simulator saw from the call's"
    echo "first request to the last byte of its last answer; \"call\" is the whole program run,"
    echo "start-up and port opening included."
    echo
    echo "| Measure | Line time | Goal | Result | |"
    echo "|---|---|---|---|---|"
    echo "| \`read\`, one controller, on the line ($read_bytes bytes) | $read_line ms | ≤ 1.5 × line = $read_goal ms | $r1 ms | $(verdict "$r1" "$read_goal") |"
    echo "| same, the whole call | | | $(med read1.wall) ms | |"
    echo "| the window's fixed waits for the same: functions 1, 3 and 5, 400 ms each (computed) | | | $window_read ms | |"
    echo "| \`write\`, one controller, on the line ($write_bytes bytes and the 500 ms hold) | $write_line ms | | $w1 ms | |"
    echo "| same, the whole call | | | $(med write1.wall) ms | |"
    echo "| the window's write: eleven echoed frames at the line rate and the hold, no backup or read-back (computed) | | | $window_write ms | |"
    echo "| same with a backup and a read-back at the window's full waits, 3 + 2 × 400 ms (computed) | | | $window_checked ms | |"
    echo
    echo "| One call | 1 controller | 4 controllers | 8 controllers | 8 against 1 | Goal | |"
    echo "|---|---|---|---|---|---|---|"
    echo "| \`read --com 1\`, \`1-4\`, \`1-8\` | $(med read1.wall) ms | $(med read4.wall) ms | $(med read8.wall) ms | $ratio_read × | ≤ 1.2 × | $(verdict "$ratio_read" 1.2) |"
    echo "| \`write --com 1\`, \`1-4\`, \`1-8\` | $(med write1.wall) ms | $(med write4.wall) ms | $(med write8.wall) ms | $ratio_write × | ≤ 1.2 × | $(verdict "$ratio_write" 1.2) |"
} >"$bench_tmp/body.md"
bench_write_section cli-bench "$bench_tmp/body.md"
cat "$bench_tmp/body.md"
