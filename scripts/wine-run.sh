#!/usr/bin/env bash
# Runs a Windows program of the cross build under Wine, in the build's own Wine prefix (created on
# first use), with no display and without Wine's own messages or its Mono and Gecko prompts.
#   scripts/wine-run.sh PROGRAM.exe [ARGS...]
# KORVALIN_WINEPREFIX names the prefix; by default build-windows/wine beside this script's tree.
# KORVALIN_WINE_DISPLAY gives the windows an X display (Xvfb in CI); without it there is none.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX=${KORVALIN_WINEPREFIX:-$here/build-windows/wine}
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
unset WAYLAND_DISPLAY
if [ -n "${KORVALIN_WINE_DISPLAY:-}" ]; then
    export DISPLAY=$KORVALIN_WINE_DISPLAY
else
    unset DISPLAY
fi
mkdir -p "$WINEPREFIX"
exec wine "$@"
