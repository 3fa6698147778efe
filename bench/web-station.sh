#!/usr/bin/env bash
# The page's bench station in headless Chromium: eight simulated radios
# provisioned at once from one plan in one page, against one radio alone at
# each of their line settings. A benchmark, not a test: it prints figures
# and checks nothing.
#
# usage: bench/web-station.sh [rounds]     (default 5, at least 3)
#        MORVANE_WEB_SITE=DIR bench/web-station.sh   to measure another build of the site
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)," \
     "$(/usr/bin/chromium --version 2>/dev/null | head -n 1), node $(node --version)"
export MORVANE_WEB_SITE=${MORVANE_WEB_SITE:-$ROOT/build-web/site}
if [ ! -f "$MORVANE_WEB_SITE/index.html" ]; then
  echo "bench/web-station.sh: no site in $MORVANE_WEB_SITE; building it with ./run web build" >&2
  "$ROOT/run" web build
fi
if [ ! -d "$ROOT/tests/web/node_modules/playwright-core" ]; then
  (cd "$ROOT/tests/web" && npm ci --no-audit --no-fund)
fi
exec node "$ROOT/bench/web/bench-station.mjs" "${1:-5}"
