#!/usr/bin/env bash
# Times a parameter read through the whole program (controller, QtSerialLink,
# pseudo-terminal, simulated radio) and checks that an idle open port costs
# no CPU.
#
# usage: bench/roundtrip.sh [build-dir] [runs]     (defaults: build, 500)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build}
RUNS=${2:-500}

cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j"$(nproc 2>/dev/null || echo 2)" --target morvane-bench-roundtrip >/dev/null
export QT_QPA_PLATFORM=offscreen
exec "$BUILD/bench/roundtrip/morvane-bench-roundtrip" "$RUNS"
