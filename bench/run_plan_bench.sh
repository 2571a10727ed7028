#!/usr/bin/env bash
# Test plan benchmark: one end-of-line plan (program, compare, measure, command, wait) run by
# `qmx920-cli test` on 1, 8 and 32 `qmx920-sim --paced` controllers at once. Times each call
# and takes, from the call's JSON lines, what each step took on each unit, so that a part that
# grows with the count of units shows; writes the plan-bench section of RESULTS.md. Every call
# must pass (exit 0): one that does not is listed and left out of the medians, and the script
# ends with status 1. Argument: runs for each count of units (default 7). BUILD_DIR picks the
# build directory.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
runs=${1:-7}
case $runs in '' | *[!0-9]* | 0) echo "runs must be a whole number above 0, not \"$runs\"" >&2; exit 2 ;; esac
command -v jq >/dev/null || { echo "this benchmark reads the tool's JSON lines with jq" >&2; exit 2; }
bench_build_targets qmx920-sim qmx920-cli
cli=$bench_build/qmx920-cli
counts=(1 8 32)
for com in $(seq 32); do
    bench_start_sim "$com" --paced --seed "$com"
done
# The records, backups and settings of these calls stay in the bench's own folders.
export XDG_CONFIG_HOME=$bench_tmp/config XDG_STATE_HOME=$bench_tmp/state XDG_CACHE_HOME=$bench_tmp/cache
export LANG=C.UTF-8 LC_ALL=C.UTF-8
load_start=$(cut -d' ' -f1-3 /proc/loadavg)

plan_dir=$bench_tmp/plan
mkdir -p "$plan_dir"
"$cli" read --com 1 -o "$plan_dir/golden.Qcf" >/dev/null
# The simulators hold a valid priority and generator contact, so the write needs no `set`.
cat >"$plan_dir/plan.yaml" <<'EOF'
name: Bench end of line
version: 1
steps:
  - name: Program
    write: golden.Qcf
  - name: Values held
    compare: golden.Qcf
  - name: Source I voltages          # the simulators drift around 230 V
    measure:
      samples: 3
      limits: {ua1: [150, 300], ub1: [150, 300], uc1: [150, 300]}
  - name: Transfer to source II
    command: close2
    wait_for: {switch2: closed}
    within: 10
  - name: Held on source II
    wait_for: {switch2: closed}
    within: 5
EOF
"$cli" test --check "$plan_dir/plan.yaml" >/dev/null
step_names=$(awk '/^  - name: / { sub(/^  - name: /, ""); sub(/ *#.*/, ""); print }' "$plan_dir/plan.yaml")
step_count=$(printf '%s\n' "$step_names" | wc -l)

now_ms() { awk -v ns="$(date +%s%N)" 'BEGIN { printf "%.1f", ns / 1e6 }'; }
median() { sort -n | awk '{ v[NR] = $1 } END { if (NR) print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
largest() { sort -n | tail -n 1; }
calc() { awk "BEGIN { printf \"%.${2:-1}f\", $1 }"; }

# One run of the plan on COM1 to COM<n>. N.wall gets the call's wall time; N.step<k> each unit's
# elapsed time of step k; N.steps each unit's sum of its steps; N.outside the call's wall time
# less its slowest unit's sum of steps (start, opening the ports, the records, the end).
# A call that does not pass is added to failures.md and times nothing.
failed=0
run_plan() {
    local n=$1 run=$2 out=$bench_tmp/out.json err=$bench_tmp/err.txt start end status=0 k
    start=$(now_ms)
    "$cli" test "$plan_dir/plan.yaml" --com "1-$n" --answers yes --json >"$out" 2>"$err" || status=$?
    end=$(now_ms)
    if [ "$status" -ne 0 ]; then
        failed=$((failed + 1))
        # Each way a unit ended, with the ports that ended so; the tool's own error when no unit said.
        why=$(jq -s -r 'map(select(.event == "unit" and .verdict != "pass")
            | {port, why: "\(.verdict)\(if .failed_step then " at step \(.failed_step.step) \(.failed_step.name)" else "" end) (\(.reason // .failed_step.reason // "no reason"))"})
            | group_by(.why)[] | "\(map(.port) | join(", ")): \(.[0].why)"' "$out" 2>/dev/null | paste -sd ';' | sed 's/;/; /g')
        [ -n "$why" ] || why=$(head -c 300 "$err" | tr '\n' ' ')
        echo "- $n units, run $run: exit $status; $why" >>"$bench_tmp/failures.md"
        return
    fi
    calc "$end - $start" >>"$bench_tmp/$n.wall"
    echo >>"$bench_tmp/$n.wall"
    for k in $(seq "$step_count"); do
        jq -r --argjson k "$k" 'select(.event == "step" and .step == $k) | .elapsed_ms' "$out" >>"$bench_tmp/$n.step$k"
    done
    jq -s -r 'map(select(.event == "step")) | group_by(.port)[] | map(.elapsed_ms) | add' "$out" >"$bench_tmp/sums"
    cat "$bench_tmp/sums" >>"$bench_tmp/$n.steps"
    calc "$end - $start - $(largest <"$bench_tmp/sums")" >>"$bench_tmp/$n.outside"
    echo >>"$bench_tmp/$n.outside"
}

: >"$bench_tmp/failures.md"
for n in "${counts[@]}"; do
    : >"$bench_tmp/$n.wall"
    : >"$bench_tmp/$n.steps"
    : >"$bench_tmp/$n.outside"
    for k in $(seq "$step_count"); do : >"$bench_tmp/$n.step$k"; done
done
# Rounds of 1, 8 and 32 units in turn, so that a change in the machine's other load falls on
# every count alike.
for run in $(seq "$runs"); do
    for n in "${counts[@]}"; do run_plan "$n" "$run"; done
done
load_end=$(cut -d' ' -f1-3 /proc/loadavg)

# "– ms" where no run passed.
med() { local m; m=$(median <"$bench_tmp/$1"); echo "${m:-–}"; }
top() { local m; m=$(largest <"$bench_tmp/$1"); echo "${m:-–}"; }
passed() { grep -c . "$bench_tmp/$1.wall" || true; }
wall1=$(med 1.wall)
wall32=$(med 32.wall)
if [ "$wall1" = – ] || [ "$wall32" = – ]; then
    ratio_line="32 units against one: unknown, no passing run of one or of 32 units to compare (goal ≤ 1.1 ×)."
else
    ratio=$(calc "$wall32 / $wall1" 2)
    ratio_line="32 units against one: $ratio × (goal ≤ 1.1 ×): **$(awk -v r="$ratio" 'BEGIN { print (r <= 1.1) ? "met" : "not met" }')**."
fi

{
    echo "## Test plan: one plan on 1, 8 and 32 controllers at once"
    echo
    bench_measured "$0" "$@"
    echo "($(bench_machine)): \`qmx920-cli test plan.yaml --com 1-N --answers yes --json\` against"
    echo "\`qmx920-sim --paced\` (9600 baud 8N2, each answer at the line rate; switches follow a"
    echo "command at once), the plan below with a golden \`.Qcf\` read from COM1. $runs runs for each"
    echo "count, in rounds of 1, 8 and 32 units; medians of the runs that passed. \"Call\" is the whole"
    echo "program run; the step times are each unit's own \`elapsed_ms\` from its JSON step lines"
    echo "(median; largest, over every unit of every run); \"outside the steps\" is the call less its"
    echo "slowest unit's sum of steps: start-up, opening the ports, the records and the end. Load"
    echo "average when the runs started: $load_start; when they ended: $load_end (other work on the"
    echo "machine shares its 2 cores with the 32 simulators)."
    echo
    echo '```yaml'
    cat "$plan_dir/plan.yaml"
    echo '```'
    echo
    echo "| Units | Runs passed | Call (median) | Sum of a unit's steps (median; largest) | Outside the steps (median) |"
    echo "|---|---|---|---|---|"
    for n in "${counts[@]}"; do
        echo "| $n | $(passed "$n") of $runs | $(med "$n.wall") ms | $(med "$n.steps") ms; $(top "$n.steps") ms | $(med "$n.outside") ms |"
    done
    echo
    echo "| Step, each unit's time (median; largest) | 1 unit | 8 units | 32 units |"
    echo "|---|---|---|---|"
    k=0
    while IFS= read -r step; do
        k=$((k + 1))
        row="| $k. $step"
        for n in "${counts[@]}"; do row="$row | $(med "$n.step$k") ms; $(top "$n.step$k") ms"; done
        echo "$row |"
    done <<<"$step_names"
    echo
    echo "$ratio_line"
    if [ "$wall1" != – ] && [ "$wall32" != – ]; then
        # What grows with the count of units: each part's median on 32 units less on one.
        grows="outside the steps $(calc "$(med 32.outside) - $(med 1.outside)" 0) ms"
        k=0
        while IFS= read -r step; do
            k=$((k + 1))
            grows="$grows, $step $(calc "$(med "32.step$k") - $(med "1.step$k")" 0) ms"
        done <<<"$step_names"
        echo "The call on 32 units is $(calc "$wall32 - $wall1" 0) ms longer than on one; each part's"
        echo "median on 32 units less on one: $grows."
    fi
    if [ -s "$bench_tmp/failures.md" ]; then
        echo
        echo "Runs that did not pass (not timed):"
        echo
        cat "$bench_tmp/failures.md"
    fi
} >"$bench_tmp/body.md"
bench_write_section plan-bench "$bench_tmp/body.md"
cat "$bench_tmp/body.md"
[ "$failed" -eq 0 ]
