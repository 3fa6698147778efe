#!/usr/bin/env bash
# Installs the Debian package on this machine as a user would, starts both
# front ends from the installed files against the simulated radio, then
# removes the package and whatever the install brought with it.
# Usage: app/package/install-check.sh <morvane-radio_*.deb>
#
# Runs as root or through sudo. The package must not be installed already:
# the check removes it at the end, and would take away a user's copy.
set -euo pipefail
deb=$(realpath "${1:?usage: app/package/install-check.sh <morvane-radio_*.deb>}")
package=morvane-radio
version=$(dpkg-deb --field "$deb" Version)
upstream_version=${version%-*}
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -y -q)

say() { printf '\n-- %s\n' "$*"; }
fail() { echo "install-check: $*" >&2; exit 1; }

if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
  fail "$package is installed on this machine already; remove it first (apt-get purge $package)"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/morvane-install-check.XXXXXX")
installed=
added=()
window_pid=
sim_pid=
sim_in=
cleanup() {
  local status=$?
  if [ -n "$window_pid" ]; then kill "$window_pid" 2>/dev/null || true; wait "$window_pid" 2>/dev/null || true; fi
  if [ -n "$sim_pid" ]; then
    exec {sim_in}>&-  # the radio ends when its stdin closes
    wait "$sim_pid" 2>/dev/null || true
  fi
  if [ -n "$installed" ]; then
    say "removing $package${added[*]:+ and what came with it: ${added[*]}}"
    "${apt[@]}" purge "$package" "${added[@]}" >"$work/purge.log" 2>&1 \
      || { cat "$work/purge.log" >&2; status=1; }
    if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "installed"; then
      echo "install-check: $package is still installed" >&2
      status=1
    fi
  fi
  rm -rf "$work"
  [ "$status" -eq 0 ] && echo "install check passed: installed, both front ends ran, removed"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# apt's download sandbox user reads the package from here.
chmod 755 "$work"
cp "$deb" "$work/"
local_deb=$work/$(basename "$deb")
chmod 644 "$local_deb"

say "apt-get install $(basename "$deb")"
# The dependencies alone must be enough for both front ends, and the check
# must not need the network where they are present: no recommended packages.
# What apt adds for the package (not what it upgrades) goes again at the end.
mapfile -t added < <("${apt[@]}" --no-install-recommends --simulate install "$local_deb" \
                       | awk '$1 == "Inst" && $2 != "'"$package"'" && $3 !~ /^\[/ { print $2 }')
installed=yes
"${apt[@]}" --no-install-recommends install "$local_deb" >"$work/install.log" 2>&1 \
  || { cat "$work/install.log" >&2; fail "apt-get install failed"; }
echo "installed $package $version${added[*]:+, with ${added[*]}}"

# Only what the package put in place: no build folder, no inherited paths.
mkdir -m 700 "$work/runtime"
clean=(env -i PATH=/usr/bin:/bin HOME="$work" LANG=C.UTF-8 XDG_RUNTIME_DIR="$work/runtime")

say "files"
program=$(readlink -f /usr/bin/morvane-radio)
[ "$program" = /usr/libexec/morvane-radio/morvane-radio ] || fail "/usr/bin/morvane-radio leads to '$program'"
for file in /usr/bin/morvane-radio-cli /usr/bin/morvane-radio-sim "$program"; do
  [ -x "$file" ] || fail "$file missing or not executable"
done
for file in /usr/libexec/morvane-radio/help.htm /usr/libexec/morvane-radio/help.en.htm \
            /usr/share/applications/com.example.morvane.radio.desktop \
            /usr/share/metainfo/com.example.morvane.radio.metainfo.xml \
            /usr/share/icons/hicolor/48x48/apps/morvane-radio.png \
            /usr/share/man/man1/morvane-radio.1.gz \
            /usr/share/doc/morvane-radio/copyright; do
  [ -f "$file" ] || fail "$file missing"
done
echo "$(dpkg-query -L "$package" | wc -l) paths; /usr/bin/morvane-radio -> $program, help.htm and help.en.htm beside it"

say "morvane-radio-cli --version"
got=$("${clean[@]}" morvane-radio-cli --version)
echo "$got"
[ "$got" = "morvane-radio-cli $upstream_version" ] || fail "expected 'morvane-radio-cli $upstream_version'"

# One simulated radio at 4800,N,8,1, the line settings the window starts
# with, so that both front ends get an answer without a search. Its log
# (stderr) and its port (first line on stdout) come through one pipe.
coproc SIM { exec "${clean[@]}" morvane-radio-sim --rate 4800 --parity N --channel 2400 --tx 433500 --rx 434000 \
             --link "$work/radio" 2>&1; }
sim_pid=$SIM_PID
sim_out=${SIM[0]}
sim_in=${SIM[1]}
port=
while IFS= read -r -t 10 -u "$sim_out" line; do
  case $line in
    "[ "*) ;;  # log lines start with their time
    *) port=$line; break ;;
  esac
done
[ "$port" = "$work/radio" ] || fail "the simulated radio did not start (port '$port')"

# Reads the radio's log until a line holds $1, for at most $2 seconds.
await_log() {
  local deadline=$((SECONDS + $2)) line
  while [ "$SECONDS" -lt "$deadline" ] \
        && IFS= read -r -t "$((deadline - SECONDS))" -u "$sim_out" line; do
    [[ $line == *"$1"* ]] && { echo "radio: $line"; return 0; }
  done
  return 1
}

say "morvane-radio on the offscreen platform, COM1 = the simulated radio"
# env execs the program: $! is the window's own process.
"${clean[@]}" QT_QPA_PLATFORM=offscreen MORVANE_COM1="$port" MORVANE_TRACE="$work/window.trace" \
  morvane-radio >"$work/window.log" 2>&1 &
window_pid=$!
wait_s=20
if ! await_log "heard F0 CC 0D at 4800,N,8,1" "$wait_s"; then
  cat "$work/window.log" >&2
  kill -0 "$window_pid" 2>/dev/null || fail "the window ended before its first read went out"
  fail "the window's first read did not reach the radio within $wait_s s"
fi
kill -0 "$window_pid" 2>/dev/null || fail "the window ended after its first read"
echo "the window's first read went out (its trace: $(head -n 1 "$work/window.trace" 2>/dev/null | tr -s ' '))"
kill "$window_pid"
wait "$window_pid" 2>/dev/null || true
window_pid=

say "morvane-radio-cli read --port <the simulated radio> --json --tick 125"
got=$("${clean[@]}" timeout 30 morvane-radio-cli read --port "$port" --json --tick 125) || fail "the read failed"
echo "$got"
for field in '"ok":true' '"tx_khz":433500' '"rx_khz":434000' '"interface_rate":4800' \
             '"channel_rate":2400' '"parity":"none"'; do
  [[ $got == *"$field"* ]] || fail "the read did not give $field"
done
