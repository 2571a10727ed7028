#!/usr/bin/env bash
# Network ports against pseudo-terminals: qmx920-cli reads and writes 1, 8 and 32 controllers
# (qmx920-sim --paced) once on their pseudo-terminals and once through ser2net's raw TCP
# accepters on the loopback interface in front of the same pseudo-terminals, mapped as COM1-32 by
# a port map file. Calls of the two kinds take turns, so load that comes and goes falls on both.
# ser2net runs with its default packing (chardelay on: it gathers a reply's bytes for a few
# character times before it sends them), as a converter is usually left.
# Writes the network section of RESULTS.md. Argument: runs per measure (default 7). BUILD_DIR
# picks the build directory.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
runs=${1:-7}
controllers=32
ser2net=$(command -v ser2net || echo /usr/sbin/ser2net)
[ -x "$ser2net" ] || { echo "network bench: ser2net is not installed" >&2; exit 1; }
bench_build_targets qmx920-sim qmx920-cli
cli=$bench_build/qmx920-cli
for com in $(seq "$controllers"); do
    bench_start_sim "$com" --paced --seed "$com"
done
export LANG=C.UTF-8 LC_ALL=C.UTF-8

# One raw accepter a controller, on ports no one listens on, and the map that sends COMn there.
free_ports() {
    python3 -c 'import socket, sys
socks = [socket.socket() for _ in range(int(sys.argv[1]))]
for s in socks: s.bind(("127.0.0.1", 0))
print(" ".join(str(s.getsockname()[1]) for s in socks))' "$1"
}
read -r -a tcp_ports <<<"$(free_ports "$controllers")"
mkdir -p "$bench_tmp/serial-config" "$bench_tmp/net-config/qmx920"
: >"$bench_tmp/ser2net.yaml"
: >"$bench_tmp/net-config/qmx920/ports.ini"
for com in $(seq "$controllers"); do
    port=${tcp_ports[$((com - 1))]}
    pty=$(readlink "$XDG_DATA_HOME/qmx920/ports/COM$com")
    cat >>"$bench_tmp/ser2net.yaml" <<EOF
connection: &com$com
  accepter: tcp,127.0.0.1,$port
  connector: serialdev,$pty,9600n82,local
  options:
    kickolduser: true
EOF
    echo "COM$com=tcp://127.0.0.1:$port" >>"$bench_tmp/net-config/qmx920/ports.ini"
done
"$ser2net" -n -c "$bench_tmp/ser2net.yaml" -P "$bench_tmp/ser2net.pid" \
    >"$bench_tmp/ser2net.out" 2>&1 </dev/null &
bench_sim_pids+=("$!")
for port in "${tcp_ports[@]}"; do
    for _ in $(seq 100); do
        (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
        sleep 0.05
    done
done

golden=$bench_tmp/golden.Qcf
XDG_CONFIG_HOME=$bench_tmp/serial-config "$cli" read --com 1 -o "$golden" >/dev/null

now_ms() { awk -v ns="$(date +%s%N)" 'BEGIN { printf "%.1f", ns / 1e6 }'; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# call KIND NAME ARGS...: one timed call over KIND's ports (serial or net), appended to KIND-NAME.
call() {
    local kind=$1 name=$2 start end
    shift 2
    start=$(now_ms)
    XDG_CONFIG_HOME=$bench_tmp/$kind-config "$cli" "$@" >"$bench_tmp/out" 2>&1 ||
        { echo "network bench: $kind $name failed" >&2; cat "$bench_tmp/out" >&2; exit 1; }
    end=$(now_ms)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f\n", b - a }' >>"$bench_tmp/$kind-$name"
}
# timed NAME ARGS...: $runs calls of each kind, taking turns.
timed() {
    local name=$1 i
    shift
    for i in $(seq "$runs"); do
        call serial "$name" "$@"
        call net "$name" "$@"
    done
}
med() { median <"$bench_tmp/$1"; }
calc() { awk "BEGIN { printf \"%.${2:-2}f\", $1 }"; }
verdict() { awk -v v="$1" -v t="$2" 'BEGIN { print (v <= t) ? "met" : "NOT met" }'; }

for n in 1 8 32; do
    range=1-$n
    [ "$n" = 1 ] && range=1
    timed "read$n" read --com "$range"
    timed "write$n" write --com "$range" "$golden"
done
load=$(cut -d' ' -f1-3 /proc/loadavg)

row() { # OPERATION N
    local s n ratio
    s=$(med "serial-$1$2")
    n=$(med "net-$1$2")
    ratio=$(calc "$n / $s")
    echo "| \`$1\`, $2 controller$([ "$2" = 1 ] || echo s) | $s ms | $n ms | $ratio × | ≤ 1.1 × | $(verdict "$ratio" 1.1) |"
}
{
    echo "## Command line over network ports against pseudo-terminals"
    echo
    echo "Measured $(date -u '+%Y-%m-%d %H:%M UTC') with \`BUILD_DIR=${bench_build#"$bench_root"/} bench/run_network_bench.sh${*:+ $*}\`"
    echo "($(bench_build_type) build, $(nproc) cores, $(uname -sr), $("$ser2net" -v 2>&1 | head -n 1)):"
    echo "one call of qmx920-cli on 1, 8 and 32 \`qmx920-sim --paced\` controllers, over their"
    echo "pseudo-terminals, and over raw TCP through ser2net on the loopback interface in front of"
    echo "the same pseudo-terminals (COM1-32 mapped to \`tcp://127.0.0.1:PORT\` by a port map file;"
    echo "ser2net with its default packing, chardelay on)."
    echo "Whole calls, start-up and port opening included; medians of $runs calls of each kind, the"
    echo "two kinds taking turns. Load average when the measures ended (the machine is shared; other"
    echo "work runs beside the simulators): $load."
    echo
    echo "| One call | Pseudo-terminals | Network (ser2net, raw TCP) | Network against pseudo-terminals | Goal | |"
    echo "|---|---|---|---|---|---|"
    for op in read write; do
        for n in 1 8 32; do row "$op" "$n"; done
    done
} >"$bench_tmp/body.md"
bench_write_section network-bench "$bench_tmp/body.md"
cat "$bench_tmp/body.md"
