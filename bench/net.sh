#!/usr/bin/env bash
# Network-port benchmark: morvane-radio-cli through ser2net (RFC 2217 mode)
# against the same command on a local pseudo-terminal, in one run. Two
# simulated radios with the same parameters (9600,O): one behind ser2net, one
# read directly, since the server holds its pseudo-terminal open.
#
#   (a) `read --settings 9600,O`, the whole process, through the server and
#       locally, launches alternating; medians and their ratio (goal <= 1.5);
#   (b) `detect` through the server and locally: the tick on which the radio
#       answered (frames sent before the first reply in the --trace), which
#       must be the same;
#   (c) one `read --settings 9600,O` of 16 radios at once, each on a port of
#       its own of one ser2net, against the same of 16 radios on local
#       pseudo-terminals; medians and their ratio (goal <= 1.3).
#
# usage: bench/net.sh <build-dir> [runs]   (default 20 runs of each)
set -euo pipefail
build=$(cd "${1:?usage: bench/net.sh <build-dir> [runs]}" && pwd)
runs=${2:-20}
cli=$build/cli/morvane-radio-cli
sim=$build/sim/morvane-radio-sim
ser2net=$(command -v ser2net || echo /usr/sbin/ser2net)
for file in "$cli" "$sim" "$ser2net"; do
  [ -x "$file" ] || { echo "net: $file not found (build first; apt-get install ser2net)" >&2; exit 1; }
done
echo "machine: $(nproc) cores; load average $(cut -d' ' -f1-3 /proc/loadavg)"

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

bench=16
names=(served local)
for i in $(seq "$bench"); do names+=("served$i" "local$i"); done
for name in "${names[@]}"; do
  "$sim" --quiet --ignore-stdin --link "$work/$name" >"$work/$name.out" 2>&1 </dev/null &
  pids+=($!)
done
for name in "${names[@]}"; do
  for _ in $(seq 100); do [ -s "$work/$name.out" ] && break; sleep 0.1; done
done
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
# connection NAME PORT: ser2net serving the radio NAME at PORT.
connection() {
  cat <<YAML
connection: &$1
  accepter: telnet(rfc2217),tcp,127.0.0.1,$2
  connector: serialdev,$(readlink -f "$work/$1"),1200n81,local
  options:
    mdns: false
YAML
}
port=$(free_port)
benchPorts=()
benchLocal=()
{
  printf '%%YAML 1.1\n---\n'
  connection served "$port"
  for i in $(seq "$bench"); do
    p=$(free_port)
    connection "served$i" "$p"
    benchPorts+=(--port "rfc2217://127.0.0.1:$p")
    benchLocal+=(--port "$work/local$i")
  done
} >"$work/ser2net.yaml"
"$ser2net" -n -c "$work/ser2net.yaml" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  grep -q "$(printf '0100007F:%04X' "$port") 00000000:0000 0A" /proc/net/tcp && break
  sleep 0.1
done
remote="rfc2217://127.0.0.1:$port"

# ms NAME PORT-ARGUMENTS...: one launch's wall time in µs; appended to $work/NAME.times.
ms() {
  local name=$1 start end
  shift
  start=$(date +%s%N)
  "$cli" read --settings 9600,O "$@" --quiet >/dev/null 2>&1 || { echo "net: read on $* failed" >&2; return; }
  end=$(date +%s%N)
  echo "$(( (end - start) / 1000 ))" >>"$work/$name.times"
}
median() { sort -n "$1" | awk '{a[NR]=$1} END {m=(NR%2)?a[(NR+1)/2]:(a[NR/2]+a[NR/2+1])/2; printf "%.1f", m/1000}'; }

for _ in $(seq "$runs"); do
  ms net --port "$remote"
  ms pty --port "$work/local"
done
net=$(median "$work/net.times")
pty=$(median "$work/pty.times")
echo "(a) read --settings 9600,O, median of $runs: through ser2net $net ms, local $pty ms, ratio $(awk "BEGIN {printf \"%.2f\", $net / $pty}") (goal <= 1.5)"

# tick PORT: the detection's frames sent before the radio's first reply.
tick() {
  local trace=$work/trace-$RANDOM
  "$cli" detect --port "$1" --quiet --trace "$trace" >/dev/null 2>&1 || { echo "failed"; return; }
  awk '/ <- / {print n; exit} / -> / {n++}' "$trace"
}
echo "(b) detect of a radio at 9600,O: answered to frame $(tick "$remote") through ser2net, to frame $(tick "$work/local") locally (the same tick is the goal)"

for _ in $(seq "$runs"); do
  ms net16 "${benchPorts[@]}"
  ms pty16 "${benchLocal[@]}"
done
net16=$(median "$work/net16.times")
pty16=$(median "$work/pty16.times")
echo "(c) read --settings 9600,O of $bench radios at once, median of $runs: through ser2net $net16 ms, local $pty16 ms, ratio $(awk "BEGIN {printf \"%.2f\", $net16 / $pty16}") (goal <= 1.3)"
