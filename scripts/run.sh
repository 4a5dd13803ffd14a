#!/usr/bin/env bash
# Installs what is missing, builds Korvalin and starts it on a simulated device.
# Extra arguments go to the program (for example: scripts/run.sh autowrite build/demo/demo.eraw).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"

exec build/app/korvalin simulate "$@"
