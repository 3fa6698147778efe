#!/usr/bin/env bash
# Start-up benchmark: the program against a minimal Qt widgets window of the
# same size that sends the same read command (the floor), alternately, under
# a private Xvfb server.
#
# For each launch startup-probe (bench/startup/probe.cpp) records, from the
# fork: when the first top-level window is mapped (an X MapNotify seen on the
# root window; no window manager runs, so mapping is showing), when F0 CC 0D
# arrives on the pseudo-terminal handed over as MORVANE_COM1, the peak
# resident memory (ru_maxrss from wait4; the process is ended 300 ms after
# both events, so this is the start-up peak including the first paint) and
# the CPU time the process used (user and system, all threads, to its end).
# Times are wall-clock: on a busy machine they grow with the load, which is
# printed first; the CPU time grows much less.
#
# With a second build directory its program is launched in the same turns
# ("other"), so that two versions are compared under the same load.
#
# Usage: bench/startup.sh <build-dir> [runs] [other-build-dir]   (default 30 runs of each)
set -euo pipefail
build=$(cd "${1:?usage: bench/startup.sh <build-dir> [runs] [other-build-dir]}" && pwd)
runs=${2:-30}
probe=$build/bench/startup/startup-probe
floor=$build/bench/startup/startup-floor
program=$build/app/morvane-radio
other=
if [ -n "${3:-}" ]; then other=$(cd "$3" && pwd)/app/morvane-radio; fi
for file in "$probe" "$floor" "$program" ${other:+"$other"}; do
  [ -x "$file" ] || { echo "startup: $file not found; build first" >&2; exit 1; }
done

if [ -z "${MORVANE_BENCH_INNER:-}" ]; then
  command -v xvfb-run >/dev/null || { echo "startup: xvfb-run not found (apt-get install xvfb)" >&2; exit 1; }
  MORVANE_BENCH_INNER=1 exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$0" "$@"
fi

# The same plain environment for both: no desktop theme or accessibility,
# and a runtime folder of their own (without one Qt warns at every launch).
export QT_QPA_PLATFORM=xcb
unset QT_ACCESSIBILITY QT_LINUX_ACCESSIBILITY_ALWAYS_ON XDG_CURRENT_DESKTOP QT_QPA_PLATFORMTHEME

results=$(mktemp)
XDG_RUNTIME_DIR=$(mktemp -d)
export XDG_RUNTIME_DIR
trap 'rm -f "$results"; rm -rf "$XDG_RUNTIME_DIR"' EXIT
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) cores)"
# One warm-up launch of each so that the file cache is equal for both.
"$probe" "$program" >/dev/null
[ -z "$other" ] || "$probe" "$other" >/dev/null
"$probe" "$floor" --text >/dev/null
for ((i = 0; i < runs; i++)); do
  echo "program $("$probe" "$program")" >>"$results"
  [ -z "$other" ] || echo "other $("$probe" "$other")" >>"$results"
  echo "floor $("$probe" "$floor")" >>"$results"
  echo "floor+text $("$probe" "$floor" --text)" >>"$results"
done

median() {  # median NAME COLUMN
  awk -v name="$1" -v col="$2" '$1 == name && $col >= 0 { print $col }' "$results" | sort -n |
    awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
missed() { awk -v name="$1" '$1 == name && ($2 < 0 || $3 < 0)' "$results" | wc -l; }

printf '%d runs of each (medians)     shown ms   F0 CC 0D ms   peak RSS KiB   CPU ms\n' "$runs"
names="program ${other:+other }floor floor+text"
for name in $names; do
  printf '  %-28s %8s   %11s   %12s   %6s\n' "$name" "$(median $name 2)" "$(median $name 3)" "$(median $name 4)" \
    "$(median $name 5)"
done
ratio() {  # ratio PROGRAM FLOOR
  awk -v s1="$(median "$1" 2)" -v s0="$(median "$2" 2)" \
      -v c1="$(median "$1" 3)" -v c0="$(median "$2" 3)" \
      -v m1="$(median "$1" 4)" -v m0="$(median "$2" 4)" \
      -v u1="$(median "$1" 5)" -v u0="$(median "$2" 5)" -v label="ratio $1/$2" 'BEGIN {
    printf "  %-28s %8.2f   %11.2f   %12.2f   %6.2f\n", label, s1 / s0, c1 / c0, m1 / m0, u1 / u0
  }'
}
ratio program floor
ratio program floor+text
[ -z "$other" ] || ratio other floor+text
echo "  (goal: at most 1.10 against the floor with text, shown and peak RSS)"
[ -z "$other" ] || echo "  other: $other"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
for name in $names; do
  n=$(missed $name)
  [ "$n" -eq 0 ] || echo "  $name: $n launches missed an event within 10 s" >&2
done
