#!/usr/bin/env bash
# Installs what is missing, builds Korvalin and starts it on a simulated device, with the sample
# image the build makes (build/demo/demo.eraw) chosen. Extra arguments go to the program (for
# example: scripts/run.sh autowrite); an image named there wins, as the last one named does.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"

# A build without the image tool has no sample image: the window then starts without one.
sample_image=build/demo/demo.eraw
if [[ -f "$sample_image" ]]; then
    exec build/app/korvalin simulate "$sample_image" "$@"
fi
exec build/app/korvalin simulate "$@"
