#!/usr/bin/env bash
# The web page against its floor in headless Chromium (Debian's chromium,
# driven by playwright-core from tests/web): start-up to the first read on a
# remembered port, bytes transferred, and a read's round trip. A benchmark,
# not a test: it prints figures and checks nothing.
#
# usage: bench/web.sh [runs]     (default 15, at least 10)
#        MORVANE_WEB_SITE=DIR bench/web.sh   to measure another build of the site
#        MORVANE_WEB_SITE=DIR:DIR:... bench/web.sh   several builds side by side,
#          each against the floor in the same rounds
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
RUNS=${1:-15}

# The figures mean little on a busy machine: say how busy it is first.
echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)," \
     "$(/usr/bin/chromium --version 2>/dev/null | head -n 1), node $(node --version)"

if [ -z "${MORVANE_WEB_SITE:-}" ]; then
  MORVANE_WEB_SITE=$ROOT/build-web/site
  if [ ! -f "$MORVANE_WEB_SITE/index.html" ]; then
    echo "bench/web.sh: no site in $MORVANE_WEB_SITE; building it with ./run web build" >&2
    "$ROOT/run" web build
  fi
fi
IFS=: read -ra sites <<<"$MORVANE_WEB_SITE"
for site in "${sites[@]}"; do
  [ -f "$site/index.html" ] || { echo "bench/web.sh: no site in $site" >&2; exit 1; }
done
if [ ! -d "$ROOT/tests/web/node_modules/playwright-core" ]; then
  (cd "$ROOT/tests/web" && npm ci --no-audit --no-fund)
fi
export MORVANE_WEB_SITE
exec node "$ROOT/bench/web/web-bench.mjs" "$RUNS"
