#!/usr/bin/env bash
# Provisioning benchmark: `morvane-radio-cli provision` as a whole process,
# against simulated radios (morvane-radio-sim on pseudo-terminals) whose line
# settings are known (--settings 9600,O), in one run:
#
#   (a) 16 radios provisioned at once from a plan of 16 rows, against one
#       radio from a plan of one row;
#   (b) one radio's cycle, against the floor: a bare QCoreApplication with a
#       QSerialPort that makes the same exchanges on the same port, taken
#       from the tool's own --trace (bench/cli/cycle_floor.cpp).
#
# Each launch starts a fresh record beside the plan, created, locked, its
# header and each radio's line synced to the disk as in real use; the plans
# keep the radios at 9600,O, so every launch finds them where it expects.
# Every launch is timed from its fork to its end by cli-measure
# (bench/cli/measure.cpp); the launches alternate, so that a change in the
# machine's load falls on each side alike. Medians; a launch that fails is
# counted and left out.
#
# usage: bench/provision.sh <build-dir> [runs] [folder]
#        (default 20 runs of each, at least 10; the plans and records go in a
#        new folder under `folder`, default $TMPDIR or /tmp)
set -euo pipefail
build=$(cd "${1:?usage: bench/provision.sh <build-dir> [runs] [folder]}" && pwd)
runs=${2:-20}
[ "$runs" -ge 10 ] || { echo "provision: at least 10 runs of each" >&2; exit 1; }
cli=$build/cli/morvane-radio-cli
sim=$build/sim/morvane-radio-sim
floor=$build/bench/cli/cli-cycle-floor
measure=$build/bench/cli/cli-measure
for file in "$cli" "$sim" "$floor" "$measure"; do
  [ -x "$file" ] || { echo "provision: $file not found; build first" >&2; exit 1; }
done

work=$(mktemp -d -p "${3:-${TMPDIR:-/tmp}}")
echo "machine: $(nproc) cores; load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "lock files: /var/lock on $(stat -L -f -c %T /var/lock 2>/dev/null || echo '(none)');" \
     "records: $work on $(stat -f -c %T "$work")"

sims=()
cleanup() {
  for pid in "${sims[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${sims[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

ports=()
for i in $(seq 1 16); do
  "$sim" --quiet --ignore-stdin --link "$work/r$i" --rate 9600 --parity O >"$work/r$i.out" 2>&1 </dev/null &
  sims+=($!)
  ports+=(--port "$work/r$i")
done
for i in $(seq 1 16); do
  for ((t = 0; t < 200; t++)); do
    [ -s "$work/r$i.out" ] && break
    sleep 0.05
  done
  [ -s "$work/r$i.out" ] || { echo "provision: radio r$i did not start" >&2; exit 1; }
done

header="name,tx_khz,rx_khz,interface_rate,channel_rate,parity"
{ echo "$header"; echo "R01,433001,434000,9600,4800,odd"; } >"$work/plan1.csv"
{ echo "$header"; for i in $(seq 1 16); do printf 'R%02d,%d,434000,9600,4800,odd\n' "$i" $((433000 + i)); done; } \
  >"$work/plan16.csv"

# The exchanges of one radio's cycle, as the tool makes them.
"$cli" provision --quiet --settings 9600,O --plan "$work/plan1.csv" --record "$work/trace-record.csv" \
  --trace "$work/cycle.trace" --port "$work/r1" 2>/dev/null
mapfile -t frames < <(awk '$3 == "->" { f = ""; for (i = 5; i <= NF; i++) f = f $i; print f }' "$work/cycle.trace")
echo "one radio's cycle: ${#frames[@]} frames sent ($(awk '$3 == "->" { print $5 $6 }' "$work/cycle.trace" | tr '\n' ' '))"

results=$work/results
: >"$results"
launch=0
run() {  # run LABEL PLAN PORT...: one measured provisioning with a fresh record
  local label=$1 plan=$2
  shift 2
  launch=$((launch + 1))
  echo "$label $("$measure" "$cli" provision --quiet --settings 9600,O --plan "$plan" \
                 --record "$work/record-$launch.csv" "$@")" >>"$results"
  rm -f "$work/record-$launch.csv"
}

# One warm-up launch of each, so that the file cache is equal for all.
"$measure" "$floor" "$work/r1" 9600 O "${frames[@]}" >/dev/null
run warmup "$work/plan16.csv" "${ports[@]}"
for ((i = 0; i < runs; i++)); do
  echo "floor $("$measure" "$floor" "$work/r1" 9600 O "${frames[@]}")" >>"$results"
  run one "$work/plan1.csv" --port "$work/r1"
  run sixteen "$work/plan16.csv" "${ports[@]}"
done

median() {  # median LABEL COLUMN: over the launches that succeeded
  awk -v name="$1" -v col="$2" '$1 == name && $4 == 0 { print $col }' "$results" | sort -g |
    awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
failed() { awk -v name="$1" '$1 == name && $4 != 0' "$results" | wc -l; }
row() {  # row LABEL TEXT
  printf '  %-52s %9.1f ms %9.1f MiB\n' "$2" "$(median "$1" 2)" "$(awk -v k="$(median "$1" 3)" 'BEGIN { print k / 1024 }')"
}
echo
echo "$runs runs of each, medians (wall time from fork to exit, peak resident memory)"
row floor "floor: the same exchanges, QCoreApplication + QSerialPort"
row one "provision, 1 radio"
row sixteen "provision, 16 radios at once"
echo
awk -v f="$(median floor 2)" -v one="$(median one 2)" -v sixteen="$(median sixteen 2)" 'BEGIN {
  printf "  (a) 16 radios / 1 radio                %6.2f   (goal: at most 1.30) %s\n", sixteen / one, sixteen / one <= 1.3 ? "met" : "MISSED"
  printf "  (b) 1 radio / floor                    %6.2f   (goal: at most 1.30) %s\n", one / f, one / f <= 1.3 ? "met" : "MISSED"
}'
for label in floor one sixteen; do
  n=$(failed $label)
  [ "$n" -eq 0 ] || echo "  $label: $n launches failed and are left out" >&2
done
