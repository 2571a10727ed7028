#!/usr/bin/env bash
# Unit records: what recording adds to a write, and `history` over a million records on SQLite
# and on a PostgreSQL server the bench starts itself (initdb in a temporary folder, a Unix socket
# only): by serial, the first page unfiltered, and by kind and by result, each as a whole process
# with its peak resident memory. Writes the records section of RESULTS.md.
# Usage: run_records_bench.sh [RECORDS] (default 1000000). BUILD_DIR picks the build directory
# (default: build/).
set -euo pipefail
source "$(dirname "$0")/lib.sh"
records=${1:-1000000}
bench_build_targets qmx920-records-bench qmx920-cli
bench=$bench_build/bench/qmx920-records-bench
export XDG_DATA_HOME=$bench_tmp/xdg-data XDG_CONFIG_HOME=$bench_tmp/xdg-config
{
    echo "| What | Records | Median | 99th percentile | Worst | Goal | |"
    echo "|---|---|---|---|---|---|---|"
    "$bench" --write-cost --count 1000
    "$bench" --history --count "$records" --queries 50 --cli "$bench_build/qmx920-cli"
} >"$bench_tmp/table.md" 2>"$bench_tmp/notes.txt"
load=$(cut -d' ' -f1-3 /proc/loadavg)
{
    echo "## Unit records: the cost of recording, and history over a million records"
    echo
    echo "Measured $(date -u '+%Y-%m-%d %H:%M UTC') with \`bench/run_records_bench.sh $records\`"
    echo "($(bench_build_type) build, $(nproc) cores, $(uname -sr)). Load average when the measures"
    echo "ended (the machine is shared; other builds run beside the bench): $load."
    echo
    echo "Recording: 1000 verified writes of every item handed to \`Recorder::record()\` (local store"
    echo "only): the time the call holds the caller's thread, by the wall clock (judged on the 99th"
    echo "percentile: on a loaded machine any call can wait a time slice for a core) and by the"
    echo "thread's CPU time (judged on the worst). Then 1000 adds straight to a local store, each its"
    echo "own transaction: the work the recorder's thread does, off the write's path. History: the"
    echo "store filled with $records records spread over 100,000 unit serials, then 50 serials looked"
    echo "up with \`find()\` on a serial (newest first, every record whole), on SQLite and on a"
    echo "PostgreSQL server of the bench's own on a Unix socket (fsync off: a test server). Then"
    echo "\`qmx920-cli history\` as a whole process, start-up included, 50 runs of each: by those"
    echo "serials; with no filter (its first page, the default 50 newest); and by kind and by result,"
    echo "whose only matches are the store's oldest thousandth (one seed in a thousand is a"
    echo "comparison that found the unit the same), so that only an index answers them without"
    echo "reading the rest. Each run's answer is checked (exit 0, the records expected) and its peak"
    echo "resident memory taken from the kernel's account of that child alone (\`wait4\`'s"
    echo "\`ru_maxrss\`); the memory rows give the spread over the 50 runs. The output goes to a file."
    echo
    cat "$bench_tmp/table.md"
    if [ -s "$bench_tmp/notes.txt" ]; then
        echo
        sed 's/^/- /' "$bench_tmp/notes.txt"
    fi
} >"$bench_tmp/body.md"
bench_write_section records-bench "$bench_tmp/body.md"
cat "$bench_tmp/body.md"
