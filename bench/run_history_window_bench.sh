#!/usr/bin/env bash
# History window: its opening on a local store of a million records (the records benchmark's
# fill), the time to its first rows and this process's resident memory open and after closing.
# The store is made by one process and the window opened by another, so the memory is the
# window's and not the fill's. Runs on a virtual X display under a window manager when xvfb-run
# and openbox are there, offscreen otherwise. Writes the history-window section of RESULTS.md.
# Usage: run_history_window_bench.sh [RECORDS] (default 1000000). BUILD_DIR picks the build
# directory (default: build/).
set -euo pipefail
source "$(dirname "$0")/lib.sh"
records=${1:-1000000}
opens=5
bench_build_targets qmx920-history-window-bench
bench=$bench_build/bench/qmx920-history-window-bench
export XDG_DATA_HOME=$bench_tmp/xdg-data XDG_CONFIG_HOME=$bench_tmp/xdg-config
export XDG_RUNTIME_DIR=$bench_tmp/xdg-runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
store=$bench_tmp/records.sqlite
QT_QPA_PLATFORM=offscreen "$bench" --fill "$store" --count "$records" 2>"$bench_tmp/notes.txt"
status=0
if command -v xvfb-run >/dev/null && command -v openbox >/dev/null; then
    where="on Xvfb under openbox"
    xvfb-run -a -s "-screen 0 1280x1024x24" sh -c 'openbox >/dev/null 2>&1 & sleep 1; "$0" "$@"' \
        "$bench" --open "$store" --count "$records" --opens "$opens" \
        >"$bench_tmp/table.md" 2>>"$bench_tmp/notes.txt" || status=$?
else
    where="offscreen (no Xvfb or openbox here)"
    QT_QPA_PLATFORM=offscreen "$bench" --open "$store" --count "$records" --opens "$opens" \
        >"$bench_tmp/table.md" 2>>"$bench_tmp/notes.txt" || status=$?
fi
load=$(cut -d' ' -f1-3 /proc/loadavg)
{
    echo "## History window: its opening on a million records"
    echo
    echo "$(bench_measured "$0" "$@") ($(bench_machine)): the window $where."
    echo "Load average when the measures ended (the machine is shared; other builds run beside"
    echo "the bench): $load."
    echo
    echo "A local SQLite store of $records records over 100,000 unit serials (filled as the"
    echo "records benchmark fills it, by another process just before, so the file is in the page"
    echo "cache), then \`HistoryWindow\` made and shown $opens times in one fresh process, no filter:"
    echo "the time from making the window to its \`searched\` signal with the first page's rows in"
    echo "its list, and to the list's first paint after that (a paint probe on its viewport), and"
    echo "the process's resident memory (VmRSS) before, with the window open and one"
    echo "second after each closing (its query's thread and store are deleted once the thread ends),"
    echo "and its peak (VmHWM). The kernel folds its per-thread counts into these figures lazily, so"
    echo "they are good to a fraction of a megabyte: the peak can read below a figure taken earlier."
    echo
    echo "| What | Records | Median | 99th percentile | Worst | Goal | |"
    echo "|---|---|---|---|---|---|---|"
    cat "$bench_tmp/table.md"
    if [ -s "$bench_tmp/notes.txt" ]; then
        echo
        sed 's/^/- /' "$bench_tmp/notes.txt"
    fi
} >"$bench_tmp/body.md"
bench_write_section history-window-bench "$bench_tmp/body.md"
cat "$bench_tmp/body.md"
exit $status
