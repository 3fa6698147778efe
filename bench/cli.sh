#!/usr/bin/env bash
# Command-line benchmark: morvane-radio-cli as a whole process, against
# simulated radios (morvane-radio-sim on pseudo-terminals) that the script
# starts itself, side by side in one run:
#
#   (a) `read --settings` of one radio against the floor, a bare
#       QCoreApplication with a QSerialPort that opens the same port, sends
#       F0 CC 0D and waits for the 12 bytes (bench/cli/floor.cpp);
#   (b) `read --settings` of 1, 4 and 16 radios in one run: time and peak
#       memory;
#   (c) `detect` of a radio at 2400,E, the last line settings the search
#       reaches from the start-up settings, at the default tick and at
#       --tick 150;
#   (d) `write` of 8 radios from one `--from` profile with --settings.
#
# Every launch is timed from its fork to its end, with its peak resident
# memory (ru_maxrss from wait4), by cli-measure (bench/cli/measure.cpp). The
# launches of (a) and (b) alternate, so that a change in the machine's load
# falls on each side alike. Medians; a launch that fails is counted and left
# out.
#
# usage: bench/cli.sh <build-dir> [runs]   (default 20 runs of each, at least 10)
set -euo pipefail
build=$(cd "${1:?usage: bench/cli.sh <build-dir> [runs]}" && pwd)
runs=${2:-20}
[ "$runs" -ge 10 ] || { echo "cli: at least 10 runs of each" >&2; exit 1; }
cli=$build/cli/morvane-radio-cli
sim=$build/sim/morvane-radio-sim
floor=$build/bench/cli/cli-floor
measure=$build/bench/cli/cli-measure
for file in "$cli" "$sim" "$floor" "$measure"; do
  [ -x "$file" ] || { echo "cli: $file not found; build first" >&2; exit 1; }
done

echo "machine: $(nproc) cores; load average $(cut -d' ' -f1-3 /proc/loadavg) ($(uptime | sed 's/^ *//'))"
# Every opening of a QSerialPort creates, syncs and removes a lock file in
# /var/lock: on a tmpfs (a stock Debian's /run) that costs next to nothing,
# on a disk it is most of what an opening costs.
echo "lock files: /var/lock on $(stat -L -f -c %T /var/lock 2>/dev/null || echo '(none)')"

work=$(mktemp -d)
sims=()
cleanup() {
  for pid in "${sims[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${sims[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# radio NAME SIM-OPTIONS...: a simulated radio whose port is $work/NAME.
radio() {
  local name=$1
  shift
  "$sim" --quiet --ignore-stdin --link "$work/$name" "$@" >"$work/$name.out" 2>&1 </dev/null &
  sims+=($!)
}
# Waits until every radio has printed its port (at most 10 s).
wait_for_radios() {
  local name
  for name in "$@"; do
    for ((i = 0; i < 200; i++)); do
      [ -s "$work/$name.out" ] && break
      sleep 0.05
    done
    [ -s "$work/$name.out" ] || { echo "cli: radio $name did not start" >&2; exit 1; }
  done
}

names=()
for i in $(seq 1 16); do
  radio "r$i" --rate 9600 --parity O
  names+=("r$i")
done
radio master --rate 9600 --parity O --channel 4800 --tx 433925.5 --rx 434000
radio far --rate 2400 --parity E
wait_for_radios "${names[@]}" master far

ports() {  # ports N: --port of the first N radios
  for i in $(seq 1 "$1"); do printf -- '--port\n%s\n' "$work/r$i"; done
}
mapfile -t ports1 < <(ports 1)
mapfile -t ports4 < <(ports 4)
mapfile -t ports8 < <(ports 8)
mapfile -t ports16 < <(ports 16)

results=$work/results
: >"$results"
run() {  # run LABEL COMMAND...: one measured launch
  local label=$1
  shift
  echo "$label $("$measure" "$@")" >>"$results"
}

# The profile that (d) writes: one radio read into a file.
"$cli" read --json --settings 9600,O --port "$work/master" >"$work/profile.json"

read_settings=(read --settings 9600,O)
# One warm-up launch of each, so that the file cache is equal for all.
"$measure" "$floor" "$work/r1" 9600 O >/dev/null
"$measure" "$cli" "${read_settings[@]}" "${ports16[@]}" >/dev/null
for ((i = 0; i < runs; i++)); do
  run floor "$floor" "$work/r1" 9600 O
  run read1 "$cli" "${read_settings[@]}" "${ports1[@]}"
  run read4 "$cli" "${read_settings[@]}" "${ports4[@]}"
  run read16 "$cli" "${read_settings[@]}" "${ports16[@]}"
  run write8 "$cli" write --from "$work/profile.json" --settings 9600,O "${ports8[@]}"
done
for ((i = 0; i < runs; i++)); do
  run detect150 "$cli" detect --tick 150 --port "$work/far"
done
for ((i = 0; i < runs; i++)); do
  run detect500 "$cli" detect --port "$work/far"
done

median() {  # median LABEL COLUMN: over the launches that succeeded
  awk -v name="$1" -v col="$2" '$1 == name && $4 == 0 { print $col }' "$results" | sort -g |
    awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
failed() { awk -v name="$1" '$1 == name && $4 != 0' "$results" | wc -l; }

row() {  # row LABEL TEXT
  printf '  %-44s %9.1f ms %9.1f MiB\n' "$2" "$(median "$1" 2)" "$(awk -v k="$(median "$1" 3)" 'BEGIN { print k / 1024 }')"
}
echo
echo "$runs runs of each, medians (wall time from fork to exit, peak resident memory)"
row floor "floor: QCoreApplication + QSerialPort"
row read1 "read --settings, 1 radio"
row read4 "read --settings, 4 radios"
row read16 "read --settings, 16 radios"
row write8 "write --from --settings, 8 radios"
row detect500 "detect at 2400,E, --tick 500 (default)"
row detect150 "detect at 2400,E, --tick 150"
echo
awk -v f="$(median floor 2)" -v r1="$(median read1 2)" -v r16="$(median read16 2)" \
    -v m1="$(median read1 3)" -v m16="$(median read16 3)" 'BEGIN {
  printf "  (a) read of 1 radio / floor            %6.2f   (goal: at most 1.30) %s\n", r1 / f, r1 / f <= 1.3 ? "met" : "MISSED"
  printf "  (b) read of 16 radios / 1 radio        %6.2f   (goal: at most 1.30) %s\n", r16 / r1, r16 / r1 <= 1.3 ? "met" : "MISSED"
  printf "      memory per added port              %6.0f KiB (goal: under 1024 KiB) %s\n", (m16 - m1) / 15, (m16 - m1) / 15 < 1024 ? "met" : "MISSED"
}'
settings=$("$cli" detect --json --tick 150 --port "$work/far" | sed -n 's/.*"settings":"\([^"]*\)".*/\1/p')
echo "  (c) the radio at 2400,E answered under $settings"
for label in floor read1 read4 read16 write8 detect500 detect150; do
  n=$(failed $label)
  [ "$n" -eq 0 ] || echo "  $label: $n launches failed and are left out" >&2
done
