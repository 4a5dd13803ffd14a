#!/usr/bin/env bash
# Installs korvalin-line's chart library from the npm registry, exactly as line/package-lock.json
# pins it, into line/node_modules; the build copies it beside the pages. Skipped when the pinned
# version is there already.
set -euo pipefail
cd "$(dirname "$0")/../line"
export PATH=/usr/sbin:/usr/bin:/sbin:/bin:$PATH
version() { node -p "require('./$1')$2" 2>/dev/null || true; }
pinned=$(version package-lock.json ".packages['node_modules/chart.js'].version")
present=$(version node_modules/chart.js/package.json ".version")
if [ -n "$pinned" ] && [ "$pinned" = "$present" ]; then
    echo "line-web: chart.js $present as pinned"
    exit 0
fi
npm ci --ignore-scripts --no-audit --no-fund
