#!/usr/bin/env bash
# Renders docs/screenshot.png and docs/screenshot@2x.png, and the English
# window's docs/screenshot-en.png and docs/screenshot-en@2x.png: the real main
# window on the offscreen platform after it has detected the simulated radio
# and read its parameters.
# Usage: docs/make-screenshots.sh <build-dir>
set -euo pipefail
build=${1:?usage: docs/make-screenshots.sh <build-dir>}
docs=$(cd "$(dirname "$0")" && pwd)
helper=$build/bench/startup/morvane-screenshot
if [ ! -x "$helper" ]; then
  echo "make-screenshots: $helper not found; build first (cmake --build $build)" >&2
  exit 1
fi
export QT_QPA_PLATFORM=offscreen
unset LANGUAGE LC_ALL LC_MESSAGES
LANG=C.UTF-8 QT_SCALE_FACTOR=1 "$helper" "$docs/screenshot.png"
LANG=C.UTF-8 QT_SCALE_FACTOR=2 "$helper" "$docs/screenshot@2x.png"
LANG=en_US.UTF-8 QT_SCALE_FACTOR=1 "$helper" "$docs/screenshot-en.png"
LANG=en_US.UTF-8 QT_SCALE_FACTOR=2 "$helper" "$docs/screenshot-en@2x.png"
