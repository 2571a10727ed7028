#!/usr/bin/env bash
# Command-line benchmark: qmx920-cli against qmx920-sim --paced (9600 baud 8N2, 1.146 ms a byte)
# on pseudo-terminals. Times read and write of one controller against the bytes' own line time
# (the floor: every byte that went over the line, and the write's hold) and the window's fixed
# waits, and one call on 1, 4, 8 and 32 controllers at once, with what keeping its backup took
# each port (from the simulators' frame logs, so a port waiting for another shows); writes the
# cli section of RESULTS.md. Argument: runs per measure (default 11). BUILD_DIR picks the build directory.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
runs=${1:-11}
bench_build_targets qmx920-sim qmx920-cli
cli=$bench_build/qmx920-cli
for com in $(seq 32); do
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

# Bytes of the frames in a frame log: the two-digit hex fields of its RX and TX lines.
log_bytes() { awk '$2 == "RX" || $2 == "TX" { for (i = 3; i <= NF && $i !~ /^\(/; i++) n++ } END { print n + 0 }'; }

# timed NAME ARGS...: runs qmx920-cli $runs times; NAME.wall gets each call's wall time, NAME.line
# the time COM1's simulator saw from the call's first request to its last answer's last byte,
# NAME.bytes the bytes that went over COM1's line, NAME.requests the frames COM1 took.
timed() {
    local name=$1 i before start end
    shift
    : >"$bench_tmp/$name.wall"
    : >"$bench_tmp/$name.line"
    : >"$bench_tmp/$name.bytes"
    : >"$bench_tmp/$name.requests"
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
        log_bytes <"$bench_tmp/run.log" >>"$bench_tmp/$name.bytes"
        grep -c ' RX ' "$bench_tmp/run.log" >>"$bench_tmp/$name.requests"
    done
}
med() { median <"$bench_tmp/$1"; }

# The frame log of COM<n>'s simulator.
sim_log() { if [ "$1" = 1 ]; then echo "$bench_tmp/sim.log"; else echo "$bench_tmp/COM$1.log"; fi; }
# backup_gaps NAME N ARGS...: runs qmx920-cli $runs times on COM1 to COM<N>; NAME.gaps gets, for
# every port and run, the time from the backup read's last answer (function 5) to the first write
# frame, as the port's simulator saw them: what keeping the backup took, waits for the other
# ports included.
backup_gaps() {
    local name=$1 n=$2 i c
    shift 2
    : >"$bench_tmp/$name.gaps"
    for i in $(seq "$runs"); do
        for c in $(seq "$n"); do wc -l <"$(sim_log "$c")" >"$bench_tmp/before.$c"; done
        "$cli" "$@" >"$bench_tmp/out" 2>&1 || { cat "$bench_tmp/out" >&2; exit 1; }
        for c in $(seq "$n"); do
            tail -n +"$(($(cat "$bench_tmp/before.$c") + 1))" "$(sim_log "$c")" |
                awk -F'[:. ]' '{ t = (($1 * 60 + $2) * 60 + $3) * 1000 + $4 }
                    / TX 01 05 / { read = t }
                    / RX 01 02 / && read != "" { print t - read; exit }' >>"$bench_tmp/$name.gaps"
        done
    done
}
largest() { sort -n "$bench_tmp/$1" | tail -n 1; }
calc() { awk "BEGIN { printf \"%.${2:-1}f\", $1 }"; }
verdict() { awk -v v="$1" -v t="$2" 'BEGIN { print (v <= t) ? "met" : "NOT met" }'; }

timed read1 read --com 1
timed write1 write --com 1 "$golden"
timed read4 read --com 1-4
timed read8 read --com 1-8
timed read32 read --com 1-32
timed write4 write --com 1-4 "$golden"
timed write8 write --com 1-8 "$golden"
timed write32 write --com 1-32 "$golden"
backup_gaps gaps1 1 write --com 1 "$golden"
backup_gaps gaps32 32 write --com 1-32 "$golden"

# The floor of a call: every byte that went over the line at the line rate, back to back (the
# simulated controller answers in no time), and the write's closing hold of 500 ms.
read_bytes=$(med read1.bytes)
write_bytes=$(med write1.bytes)
read_line=$(calc "$read_bytes * $byte_ms")
read_goal=$(calc "1.15 * $read_line")
write_line=$(calc "$write_bytes * $byte_ms + 500")
write_goal=$(calc "1.15 * $write_line")
window_read=$((3 * 400))
window_write=$(calc "11 * 16 * $byte_ms + 500")
window_checked=$(calc "$window_write + 3 * 400 + 2 * 400")
r1=$(med read1.line)
w1=$(med write1.line)
ratio_read=$(calc "$(med read8.wall) / $(med read1.wall)" 2)
ratio_write=$(calc "$(med write8.wall) / $(med write1.wall)" 2)
ratio_read32=$(calc "$(med read32.wall) / $(med read1.wall)" 2)
ratio_write32=$(calc "$(med write32.wall) / $(med write1.wall)" 2)
floor_read=$(calc "$r1 / $read_line" 2)
# A read ended by its complete reply keeps the line quiet for 3.5 characters (4 ms) before the
# next request, as the controller needs: one gap before each request after the first.
read_requests=$(med read1.requests)
read_gapped=$(calc "$read_line + ($read_requests - 1) * 4")
gapped_read=$(calc "$r1 / $read_gapped" 2)
floor_write=$(calc "$w1 / $write_line" 2)

{
    echo "## Command line: one controller against the line, several at once"
    echo
    echo "Measured $(date -u '+%Y-%m-%d %H:%M UTC') with \`BUILD_DIR=${bench_build#"$bench_root"/} bench/run_cli_bench.sh${*:+ $*}\`"
    echo "($(bench_build_type) build, $(nproc) cores, $(uname -sr)): qmx920-cli against"
    echo "\`qmx920-sim --paced\` (each answer starts when the request's last byte would have"
    echo "arrived, then one byte every $byte_ms ms; the simulated controller's own answer time is"
    echo "0), medians of $runs calls. \"On the line\" is what COM1's simulator saw from the call's"
    echo "first request to the last byte of its last answer; \"call\" is the whole program run,"
    echo "start-up and port opening included. Load average when the measures ended (other work"
    echo "on the machine shares its cores with the simulators): $(cut -d' ' -f1-3 /proc/loadavg)."
    echo
    echo "| Measure | Line time | Goal | Result | |"
    echo "|---|---|---|---|---|"
    echo "| \`read\`, one controller, on the line ($read_bytes bytes) | $read_line ms | ≤ 1.15 × line = $read_goal ms | $r1 ms = $floor_read × line | $(verdict "$r1" "$read_goal") |"
    echo "| same against the line with its quiet gap of 3.5 characters (4 ms) before each of the $((read_requests - 1)) requests after the first | $read_gapped ms | | $gapped_read × | |"
    echo "| same, the whole call | | | $(med read1.wall) ms | |"
    echo "| the window's fixed waits for the same: functions 1, 3 and 5, 400 ms each (computed) | | | $window_read ms | |"
    echo "| \`write\`, one controller, on the line ($write_bytes bytes and the 500 ms hold) | $write_line ms | ≤ 1.15 × line = $write_goal ms | $w1 ms = $floor_write × line | $(verdict "$w1" "$write_goal") |"
    echo "| same, the whole call | | | $(med write1.wall) ms | |"
    echo "| keeping its backup: from the backup read's last answer to the first write frame, median; largest | | | $(med gaps1.gaps) ms; $(largest gaps1.gaps) ms | |"
    echo "| same, each of 32 controllers written at once (every port of every call) | | | $(med gaps32.gaps) ms; $(largest gaps32.gaps) ms | |"
    echo "| the window's write: eleven echoed frames at the line rate and the hold, no backup or read-back (computed) | | | $window_write ms | |"
    echo "| same with a backup and a read-back at the window's full waits, 3 + 2 × 400 ms (computed) | | | $window_checked ms | |"
    echo
    echo "| One call | 1 controller | 4 controllers | 8 controllers | 32 controllers | 8 against 1 | 32 against 1 | Goal (32 against 1) | |"
    echo "|---|---|---|---|---|---|---|---|---|"
    echo "| \`read --com 1\`, \`1-4\`, \`1-8\`, \`1-32\` | $(med read1.wall) ms | $(med read4.wall) ms | $(med read8.wall) ms | $(med read32.wall) ms | $ratio_read × | $ratio_read32 × | ≤ 1.1 × | $(verdict "$ratio_read32" 1.1) |"
    echo "| \`write --com 1\`, \`1-4\`, \`1-8\`, \`1-32\` | $(med write1.wall) ms | $(med write4.wall) ms | $(med write8.wall) ms | $(med write32.wall) ms | $ratio_write × | $ratio_write32 × | ≤ 1.1 × | $(verdict "$ratio_write32" 1.1) |"
} >"$bench_tmp/body.md"
bench_write_section cli-bench "$bench_tmp/body.md"
cat "$bench_tmp/body.md"
