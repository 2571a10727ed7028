#!/usr/bin/env bash
# Network ports against pseudo-terminals: qmx920-cli reads and writes 1, 8 and 32 controllers
# (qmx920-sim --paced) on their pseudo-terminals and through three raw TCP converters on the
# loopback interface in front of the same pseudo-terminals, mapped as COM1-32 by a port map file
# each: ser2net as a converter is usually left (chardelay on: it gathers a reply's bytes for two
# character times before it sends them; Nagle's algorithm on at its end), ser2net set for short
# frames (nodelay on its accepter, chardelay off), and the simulator's own relay (--tcp). Calls
# of the kinds take turns, so load that comes and goes falls on all of them.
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
export LANG=C.UTF-8 LC_ALL=C.UTF-8

# One raw accepter a controller, on ports no one listens on, and the map that sends COMn there.
free_ports() {
    python3 -c 'import socket, sys
socks = [socket.socket() for _ in range(int(sys.argv[1]))]
for s in socks: s.bind(("127.0.0.1", 0))
print(" ".join(str(s.getsockname()[1]) for s in socks))' "$1"
}
# Three ports a controller: ser2net as usually left, ser2net set for short frames, the
# simulator's relay.
read -r -a tcp_ports <<<"$(free_ports $((3 * controllers)))"
net_kinds=(net tuned sim)
for kind in serial "${net_kinds[@]}"; do
    mkdir -p "$bench_tmp/$kind-config/qmx920"
    : >"$bench_tmp/$kind-config/qmx920/ports.ini"
done
for com in $(seq "$controllers"); do
    bench_start_sim "$com" --paced --seed "$com" \
        --tcp "127.0.0.1:${tcp_ports[$((2 * controllers + com - 1))]}"
done
: >"$bench_tmp/ser2net.yaml"
for com in $(seq "$controllers"); do
    port=${tcp_ports[$((com - 1))]}
    tuned=${tcp_ports[$((controllers + com - 1))]}
    pty=$(readlink "$XDG_DATA_HOME/qmx920/ports/COM$com")
    cat >>"$bench_tmp/ser2net.yaml" <<EOF
connection: &com$com
  accepter: tcp,127.0.0.1,$port
  connector: serialdev,$pty,9600n82,local
  options:
    kickolduser: true
connection: &tuned$com
  accepter: tcp(nodelay),127.0.0.1,$tuned
  connector: serialdev,$pty,9600n82,local
  options:
    kickolduser: true
    chardelay: false
EOF
    echo "COM$com=tcp://127.0.0.1:$port" >>"$bench_tmp/net-config/qmx920/ports.ini"
    echo "COM$com=tcp://127.0.0.1:$tuned" >>"$bench_tmp/tuned-config/qmx920/ports.ini"
    echo "COM$com=tcp://127.0.0.1:${tcp_ports[$((2 * controllers + com - 1))]}" \
        >>"$bench_tmp/sim-config/qmx920/ports.ini"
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

# call KIND NAME ARGS...: one timed call over KIND's ports (serial or one of net_kinds), appended
# to KIND-NAME.
call() {
    local kind=$1 name=$2 start end
    shift 2
    # Each call backs up into an empty folder: the same work for every kind and run, and no
    # folder over its limit being tidied by 32 writers at once.
    rm -rf "$XDG_DATA_HOME/qmx920/backups"
    start=$(now_ms)
    XDG_CONFIG_HOME=$bench_tmp/$kind-config "$cli" "$@" >"$bench_tmp/out" 2>&1 ||
        { echo "network bench: $kind $name failed" >&2; cat "$bench_tmp/out" >&2; exit 1; }
    end=$(now_ms)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f\n", b - a }' >>"$bench_tmp/$kind-$name"
}
# timed NAME ARGS...: $runs calls of each kind, taking turns.
timed() {
    local name=$1 i kind
    shift
    for i in $(seq "$runs"); do
        for kind in serial "${net_kinds[@]}"; do call "$kind" "$name" "$@"; done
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
# Where the time goes: every exchange of reads of 8 controllers, from the link's own trace (the
# request sent to its reply taken, on the thread that sent it), one traced call of each kind a run.
trace() { # KIND
    XDG_CONFIG_HOME=$bench_tmp/$1-config QT_LOGGING_RULES="qmx920.link.debug=true" \
        QT_MESSAGE_PATTERN="%{threadid} %{message}" "$cli" read --com 1-8 \
        >/dev/null 2>"$bench_tmp/trace" || { echo "network bench: traced $1 read failed" >&2; exit 1; }
    python3 -c 'import re, sys
sent = {}
def ms(t):
    h, m, s = t.split(":")
    return (int(h) * 60 + int(m)) * 60000 + float(s) * 1000
for line in open(sys.argv[1], errors="replace"):
    m = re.match(r"(\d+) (\d\d:\d\d:\d\d\.\d+) (TX|RX)", line)
    if m and m[3] == "TX":
        sent[m[1]] = ms(m[2])
    elif m and m[1] in sent:
        print(round(ms(m[2]) - sent.pop(m[1]), 1))' "$bench_tmp/trace" >>"$bench_tmp/$1-trips"
}
for i in $(seq "$runs"); do
    for kind in serial "${net_kinds[@]}"; do trace "$kind"; done
done
load=$(cut -d' ' -f1-3 /proc/loadavg)

row() { # OPERATION N
    local s kind n ratio line
    s=$(med "serial-$1$2")
    line="| \`$1\`, $2 controller$([ "$2" = 1 ] || echo s) | $s ms |"
    for kind in "${net_kinds[@]}"; do
        n=$(med "$kind-$1$2")
        ratio=$(calc "$n / $s")
        line+=" $n ms: $ratio ×, $(verdict "$ratio" 1.1) |"
    done
    echo "$line"
}
{
    echo "## Command line over network ports against pseudo-terminals"
    echo
    echo "Measured $(date -u '+%Y-%m-%d %H:%M UTC') with \`BUILD_DIR=${bench_build#"$bench_root"/} bench/run_network_bench.sh${*:+ $*}\`"
    echo "($(bench_build_type) build, $(nproc) cores, $(uname -sr), $("$ser2net" -v 2>&1 | head -n 1)):"
    echo "one call of qmx920-cli on 1, 8 and 32 \`qmx920-sim --paced\` controllers, over their"
    echo "pseudo-terminals, and over raw TCP on the loopback interface through three converters in"
    echo "front of the same pseudo-terminals (COM1-32 mapped to \`tcp://127.0.0.1:PORT\` by a port map"
    echo "file): ser2net as a converter is usually left (chardelay on: it holds a reply's bytes until"
    echo "two character times pass without one; Nagle's algorithm on at its end), ser2net set for"
    echo "short frames (\`tcp(nodelay)\` accepter, \`chardelay: false\`), and the simulator's own relay"
    echo "(\`qmx920-sim --tcp\`). Goal: at most 1.1 × the pseudo-terminals' time."
    echo "Whole calls, start-up and port opening included; medians of $runs calls of each kind, the"
    echo "kinds taking turns. Load average when the measures ended (the machine is shared; other"
    echo "work runs beside the simulators): $load."
    echo
    echo "| One call | Pseudo-terminals | ser2net as usually left | ser2net set for short frames | Simulator's relay |"
    echo "|---|---|---|---|---|"
    for op in read write; do
        for n in 1 8 32; do row "$op" "$n"; done
    done
    echo
    echo "Each exchange of $runs traced \`read\` calls on 8 controllers of each kind, from the link's own"
    echo "trace: the request sent to its reply taken. The simulators' own time (the reply paced at"
    echo "9600 baud) is the same for all; what a kind adds is the way there and back."
    echo
    echo "| Exchanges through | Exchanges | Median | Mean | Longest | Mean added to the pseudo-terminals' |"
    echo "|---|---|---|---|---|---|"
    base=$(awk '{ t += $1 } END { printf "%.2f", t / NR }' "$bench_tmp/serial-trips")
    for kind in serial "${net_kinds[@]}"; do
        case $kind in
        serial) label="Pseudo-terminals" ;;
        net) label="ser2net as usually left" ;;
        tuned) label="ser2net set for short frames" ;;
        sim) label="Simulator's relay" ;;
        esac
        awk -v label="$label" -v base="$base" -v med="$(med "$kind-trips")" '
            { t += $1; if ($1 > max) max = $1 }
            END {
                added = t / NR - base
                if (added > -0.005 && added < 0.005) added = 0 # the base itself: no "-0.00"
                printf "| %s | %d | %.1f ms | %.2f ms | %.1f ms | %+.2f ms |\n", label, NR, med, t / NR, max, added
            }
        ' "$bench_tmp/$kind-trips"
    done
} >"$bench_tmp/body.md"
bench_write_section network-bench "$bench_tmp/body.md"
cat "$bench_tmp/body.md"
