#!/bin/sh
# Runs a test program on a private X server of its own (Xvfb), for what only
# X11 shows; the server ends with the program.
# Usage: on-private-x-server.sh <Xvfb> <program> [arguments...]
set -eu
xvfb=$1
shift
dir=$(mktemp -d "${TMPDIR:-/tmp}/morvane-x11.XXXXXX")
server=
cleanup() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The server picks a free display and writes its number to the pipe.
mkfifo "$dir/display"
"$xvfb" -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$dir/display" 2>"$dir/log" &
server=$!
number=
read -r number <"$dir/display" || true
if [ -z "$number" ]; then
  echo "on-private-x-server: $xvfb did not start:" >&2
  cat "$dir/log" >&2
  exit 1
fi

status=0
DISPLAY=:$number QT_QPA_PLATFORM=xcb "$@" || status=$?
exit "$status"
