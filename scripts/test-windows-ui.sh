#!/usr/bin/env bash
# The windows of the Windows build under Wine with a display (Xvfb, started here when there is no
# DISPLAY), checked through their own controls the way an operator sees them:
#   korvalin.exe simulate autowrite nomessages IMAGE on one simulated device: form_ui_check.exe
#   sees the job's success line, the device's serial and both versions and every shown control at
#   its designed place, then closes the window; the program ends with 0, the flash file holds the
#   image and Korvalin.ini beside the program names the image by its absolute path.
#   korvalin-station.exe --simulate --arm on three simulated devices: station_ui_check.exe sees
#   every tile written and the counters say three written, presses "write all present" and sees
#   the second round counted, then closes the window; the program ends with 0 and every flash
#   file holds the image.
#   korvalin.exe with the demo image bound into it, no image named: form_ui_check.exe --bound sees
#   the file selector hidden and the job's success line; the flash file holds the bound image.
#   Both programs again from a folder that refuses new files, so that their files go to the
#   user's %APPDATA%\Korvalin\ in the Wine prefix:
#   korvalin.exe simulate autowrite IMAGE (with message boxes) on a device whose firmware the image
#   does not suit: form_ui_check.exe --refused reads the refusal's box against the catalogue and
#   presses OK; nothing is written, and Korvalin.ini appears in %APPDATA%\Korvalin\ with the image's
#   absolute path, not beside the program.
#   korvalin-station.exe --simulate --arm, its station file in %APPDATA%\Korvalin\ naming the
#   station, on three devices one of which fails its first job: station_ui_check.exe --rewrite
#   sees the name in the title, the failed tile and the counters, presses "write again" and sees
#   the device written and counted; every flash file holds the image.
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
# shellcheck source=scripts/windows-checks.sh
. "$ROOT/scripts/windows-checks.sh"
# The folder the programs cannot write in.
READ_ONLY=$ROOT/$WIN_BUILD/e2e-read-only
trap 'stop_wine; writable_folder "$READ_ONLY"' EXIT
# Wine's desktop belongs to the first program of a Wine session: a session started earlier without
# a display (the prefix's boot, the core tests) would leave every window of ours without one.
new_wine_session() {
    stop_wine
    WINEPREFIX=$KORVALIN_WINEPREFIX wineserver -w 2>/dev/null || true
}
# use_dpi N: the screen's dpi for the windows of the next session, as the display settings set it.
use_dpi() {
    wine_run reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1 ||
        fail "cannot set the screen to $1 dpi in the Wine prefix"
    new_wine_session
}
# drive WORK CHECK [ARG...] -- PROGRAM [ARG...]: PROGRAM on WORK's simulated bench (bench.ini)
# under Wine, and the check program beside it; both must end with 0.
drive() {
    local work=$1 check=() program=()
    shift
    while [ "$1" != -- ]; do
        check+=("$1")
        shift
    done
    shift
    program=("$@")
    (cd "$work" && KORVALIN_SIM=bench.ini exec timeout "$STATION_SECONDS" "$ROOT/scripts/wine-run.sh" \
        "${program[@]}" >program.out 2>program.err) &
    local running=$! status=0 program_status=0
    (cd "$work" && wine_run "${check[@]}") || status=$?
    wait "$running" || program_status=$?
    [ "$status" -eq 0 ] || fail "${check[*]} exited with $status"
    [ "$program_status" -eq 0 ] || {
        cat "$work/program.err" >&2
        fail "${program[*]} exited with $program_status"
    }
}
[ -d "$KORVALIN_WINEPREFIX/drive_c/windows/Fonts" ] || wine_run wineboot -i >/dev/null 2>&1
# Wine's own Tahoma (the package fonts-wine), where Wine looks for the system's fonts: without it
# the windows are drawn in a wider font and their captions are cut.
TAHOMA=/usr/share/wine/fonts
[ -f "$TAHOMA/tahoma.ttf" ] || fail "no Tahoma in $TAHOMA: install fonts-wine (scripts/install-deps.sh)"
cp "$TAHOMA/tahoma.ttf" "$TAHOMA/tahomabd.ttf" "$KORVALIN_WINEPREFIX/drive_c/windows/Fonts/"
use_dpi 96

DEMO=$ROOT/$LINUX_BUILD/demo/demo.eraw
[ -f "$DEMO" ] || fail "no demo image at $DEMO: build the Linux tree first"

echo "=== Windows: korvalin.exe simulate autowrite nomessages, one device, under Wine with Xvfb"
WORK=$ROOT/$WIN_BUILD/e2e-form
rm -rf "$WORK" && mkdir -p "$WORK"
cp "$ROOT/$WIN_BUILD/win32/korvalin.exe" "$ROOT/$WIN_BUILD/tests/win32/form_ui_check.exe" "$WORK/"
cp "$DEMO" "$WORK/demo.eraw"
printf '[one]\nserial  = 00123\nlatency = none\nflash   = flash-00123.bin\n' >"$WORK/bench.ini"
# The serial as a number and the versions as the window shows them.
drive "$WORK" ./form_ui_check.exe 123 TAVI-2.18 TAVI-1.7 -- \
    ./korvalin.exe simulate autowrite nomessages "$WORK/demo.eraw"
flash_holds_image "$WORK/flash-00123.bin" "$DEMO" "$ROOT/$LINUX_BUILD" || fail "00123: see above"
# Beside the program (its folder is writable), the image by its absolute Windows path.
tr -d '\r' <"$WORK/Korvalin.ini" | grep -qx 'LastFile=Z:\\.*\\e2e-form\\demo.eraw' ||
    fail "Korvalin.ini beside korvalin.exe does not name the image absolutely: $(cat "$WORK/Korvalin.ini")"
echo "=== Windows: the window wrote the device and saved its settings beside itself"

echo "=== Windows: korvalin.exe carrying the image bound into it, no image named"
WORK=$ROOT/$WIN_BUILD/e2e-form-bound
rm -rf "$WORK" && mkdir -p "$WORK"
cp "$ROOT/$WIN_BUILD/tests/win32/form_ui_check.exe" "$WORK/"
"$ROOT/$LINUX_BUILD/tools/korvalin-image" bind "$ROOT/$WIN_BUILD/win32/korvalin.exe" "$DEMO" \
    -o "$WORK/korvalin.exe" >/dev/null || fail "cannot bind the demo image into korvalin.exe"
printf '[one]\nserial  = 00123\nlatency = none\nflash   = flash-00123.bin\n' >"$WORK/bench.ini"
drive "$WORK" ./form_ui_check.exe --bound 123 TAVI-2.18 TAVI-1.7 -- \
    ./korvalin.exe simulate autowrite nomessages
flash_holds_image "$WORK/flash-00123.bin" "$DEMO" "$ROOT/$LINUX_BUILD" || fail "bound, 00123: see above"
echo "=== Windows: the bound window hid its file selector and wrote its own image"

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
drive "$WORK" ./station_ui_check.exe 3 -- \
    ./korvalin-station.exe --simulate --arm "$WORK/demo.eraw"
for serial in $SERIALS; do
    flash_holds_image "$WORK/flash-$serial.bin" "$DEMO" "$ROOT/$LINUX_BUILD" || fail "$serial: see above"
done
echo "=== Windows: the station window wrote three devices twice and closed"

echo "=== Windows: both programs from a folder they cannot write in"
writable_folder "$READ_ONLY"
rm -rf "$READ_ONLY" && mkdir -p "$READ_ONLY"
cp "$ROOT/$WIN_BUILD/win32/korvalin.exe" "$ROOT/$WIN_BUILD/win32/korvalin-station.exe" "$READ_ONLY/"
read_only_folder "$READ_ONLY" || fail "cannot make $READ_ONLY refuse new files here"
ROAMING=$KORVALIN_WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/Korvalin
[ -d "$(dirname "$ROAMING")" ] || fail "no roaming folder at $(dirname "$ROAMING")"
rm -rf "$ROAMING"

echo "=== Windows: korvalin.exe simulate autowrite, a device the image does not suit, with message boxes"
WORK=$ROOT/$WIN_BUILD/e2e-refusal
rm -rf "$WORK" && mkdir -p "$WORK"
cp "$ROOT/$WIN_BUILD/tests/win32/form_ui_check.exe" "$WORK/"
cp "$DEMO" "$WORK/demo.eraw"
# A ZELT device with a new boot loader takes only images from 9.00 on: the demo image is refused.
printf '[one]\nserial  = 00321\nfirmware = ZELT-2.18\nlatency = none\nflash   = flash-00321.bin\n' \
    >"$WORK/bench.ini"
drive "$WORK" ./form_ui_check.exe --refused 321 ZELT-2.18 TAVI-1.7 -- \
    "$READ_ONLY/korvalin.exe" simulate autowrite "$WORK/demo.eraw"
if flash_holds_image "$WORK/flash-00321.bin" "$DEMO" "$ROOT/$LINUX_BUILD" 2>/dev/null; then
    fail "the refused image was written"
fi
[ ! -e "$READ_ONLY/Korvalin.ini" ] || fail "Korvalin.ini was written beside the program"
[ -f "$ROAMING/Korvalin.ini" ] || fail "no Korvalin.ini in $ROAMING"
tr -d '\r' <"$ROAMING/Korvalin.ini" | grep -qx 'LastFile=Z:\\.*\\e2e-refusal\\demo.eraw' ||
    fail "Korvalin.ini in %APPDATA% does not name the image absolutely: $(cat "$ROAMING/Korvalin.ini")"
echo "=== Windows: the refusal's box was read and closed; the settings went to %APPDATA%\\Korvalin"

echo "=== Windows: korvalin-station.exe --simulate --arm, one of three devices failing once, written again"
WORK=$ROOT/$WIN_BUILD/e2e-rewrite
rm -rf "$WORK" && mkdir -p "$WORK"
cp "$ROOT/$WIN_BUILD/tests/win32/station_ui_check.exe" "$WORK/"
cp "$DEMO" "$WORK/demo.eraw"
for serial in $SERIALS; do
    printf '[slot-%s]\nserial  = %s\nlatency = none\nflash   = flash-%s.bin\n' \
        "$serial" "$serial" "$serial"
    # Its second block is refused once: the first job fails, the next one writes.
    [ "$serial" != 00456 ] || printf 'faults  = write#2:status=133\n'
    printf '\n'
done >"$WORK/bench.ini"
mkdir -p "$ROAMING"
printf '[station]\nname = Roaming bench\n' >"$ROAMING/korvalin-station.ini"
drive "$WORK" ./station_ui_check.exe --rewrite 3 "Roaming bench" -- \
    "$READ_ONLY/korvalin-station.exe" --simulate --arm "$WORK/demo.eraw"
rm -f "$ROAMING/korvalin-station.ini"
for serial in $SERIALS; do
    flash_holds_image "$WORK/flash-$serial.bin" "$DEMO" "$ROOT/$LINUX_BUILD" || fail "$serial: see above"
done
echo "=== Windows: the station read its file from %APPDATA%\\Korvalin and wrote the failed device again"

echo "=== Windows: korvalin.exe simulate autowrite nomessages at 120 dpi"
use_dpi 120
WORK=$ROOT/$WIN_BUILD/e2e-form-120
rm -rf "$WORK" && mkdir -p "$WORK"
cp "$ROOT/$WIN_BUILD/win32/korvalin.exe" "$ROOT/$WIN_BUILD/tests/win32/form_ui_check.exe" "$WORK/"
cp "$DEMO" "$WORK/demo.eraw"
printf '[one]\nserial  = 00123\nlatency = none\nflash   = flash-00123.bin\n' >"$WORK/bench.ini"
drive "$WORK" ./form_ui_check.exe --dpi 120 123 TAVI-2.18 TAVI-1.7 -- \
    ./korvalin.exe simulate autowrite nomessages "$WORK/demo.eraw"
use_dpi 96
flash_holds_image "$WORK/flash-00123.bin" "$DEMO" "$ROOT/$LINUX_BUILD" || fail "00123 at 120 dpi: see above"
echo "=== Windows: at 120 dpi every control at its designed place times 1.25"
