#!/usr/bin/env bash
# The windows of the Windows build under Wine with a display (Xvfb, started here when there is no
# DISPLAY), checked through their own controls the way an operator sees them:
#   korvalin-station.exe --simulate --arm on three simulated devices: station_ui_check.exe sees
#   every tile written and the counters say three written, presses "write all present" and sees
#   the second round counted, then closes the window; the program ends with 0 and every flash
#   file holds the image.
# Run by scripts/test-windows.sh after the cross build, in its Wine prefix.
#   scripts/test-windows-ui.sh [LINUX_BUILD_DIR]   (default build/: its korvalin-image and demo image)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
LINUX_BUILD=${1:-build}
WIN_BUILD=build-windows
# Long enough for Wine to start and the devices to be written twice; a hang ends here.
STATION_SECONDS=300

fail() {
    echo "test-windows-ui: FAILED: $*" >&2
    exit 1
}

if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1400x1000x24" "$0" "$@"
fi
export KORVALIN_WINE_DISPLAY=$DISPLAY
export KORVALIN_WINEPREFIX=${KORVALIN_WINEPREFIX:-$ROOT/$WIN_BUILD/wine}
# The window and the check render the same catalogue: one language for both.
export KORVALIN_LANG=ru KORVALIN_STATION=Bench
wine_run() { "$ROOT/scripts/wine-run.sh" "$@"; }
# Wine's desktop process leaves with the display, not after it.
stop_wine() { WINEPREFIX=$KORVALIN_WINEPREFIX wineserver -k 2>/dev/null || true; }
trap stop_wine EXIT
# Wine's desktop belongs to the first program of a Wine session: a session started earlier without
# a display (the prefix's boot, the core tests) would leave every window of ours without one.
stop_wine
WINEPREFIX=$KORVALIN_WINEPREFIX wineserver -w 2>/dev/null || true
# shellcheck source=scripts/windows-checks.sh
. "$ROOT/scripts/windows-checks.sh"

DEMO=$ROOT/$LINUX_BUILD/demo/demo.eraw
[ -f "$DEMO" ] || fail "no demo image at $DEMO: build the Linux tree first"

echo "=== Windows: korvalin-station.exe --simulate --arm, three devices, under Wine with Xvfb"
WORK=$ROOT/$WIN_BUILD/e2e-station
rm -rf "$WORK" && mkdir -p "$WORK"
cp "$ROOT/$WIN_BUILD/win32/korvalin-station.exe" "$ROOT/$WIN_BUILD/tests/win32/station_ui_check.exe" \
    "$WORK/"
cp "$DEMO" "$WORK/demo.eraw"
SERIALS="00123 00456 00789"
for serial in $SERIALS; do
    printf '[slot-%s]\nserial  = %s\nlatency = none\nflash   = flash-%s.bin\n\n' \
        "$serial" "$serial" "$serial"
done >"$WORK/bench.ini"
(cd "$WORK" && KORVALIN_SIM=bench.ini exec timeout "$STATION_SECONDS" "$ROOT/scripts/wine-run.sh" \
    ./korvalin-station.exe --simulate --arm "$WORK/demo.eraw" >station.out 2>station.err) &
station=$!
status=0
(cd "$WORK" && wine_run ./station_ui_check.exe 3) || status=$?
station_status=0
wait "$station" || station_status=$?
[ "$status" -eq 0 ] || fail "station_ui_check.exe exited with $status"
[ "$station_status" -eq 0 ] || { cat "$WORK/station.err" >&2; fail "korvalin-station.exe exited with $station_status"; }
for serial in $SERIALS; do
    flash_holds_image "$WORK/flash-$serial.bin" "$DEMO" "$ROOT/$LINUX_BUILD" || fail "$serial: see above"
done
echo "=== Windows: the station window wrote three devices twice and closed"
