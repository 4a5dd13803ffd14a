#!/usr/bin/env bash
# The Windows phase of CI: cross-builds the Windows programs, then runs under Wine, in a fresh Wine
# prefix inside the build folder:
#   1. the core tests (CTest, each test program started through Wine);
#   2. korvalin-image.exe info --json on the demo image, which must print the Linux build's JSON
#      (with the CR LF line ends of a Windows console program: compared with the CRs taken out,
#      after checking that every line ends in CR LF);
#   3. korvalin-cli.exe write --all --json over two simulated devices through the project's test
#      double of FTD2XX.DLL beside it: exit code 0, and both flash files hold the image;
#   4. the same program without FTD2XX.DLL: exit code 6 and a message naming the library;
#   5. the windows under Xvfb, checked through their controls (scripts/test-windows-ui.sh).
# Any wrong result ends the script with a message and a non-zero status.
#   scripts/test-windows.sh [LINUX_BUILD_DIR]   (default build/: its korvalin-image and demo image)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
LINUX_BUILD=${1:-build}
WIN_BUILD=build-windows
START=$(date +%s)

fail() {
    echo "test-windows: FAILED: $*" >&2
    exit 1
}

bash scripts/build-windows.sh "$WIN_BUILD"

export KORVALIN_WINEPREFIX=$ROOT/$WIN_BUILD/wine
rm -rf "$KORVALIN_WINEPREFIX"
wine_run() { "$ROOT/scripts/wine-run.sh" "$@"; }
# shellcheck source=scripts/windows-checks.sh
. "$ROOT/scripts/windows-checks.sh"
stop_wine() { WINEPREFIX=$KORVALIN_WINEPREFIX wineserver -k 2>/dev/null || true; }
trap stop_wine EXIT
echo "=== Windows: preparing the Wine prefix"
wine_run wineboot -i >/dev/null 2>&1 || true

echo "=== Windows: core tests under Wine"
ctest --test-dir "$WIN_BUILD" -j "${JOBS:-2}" --timeout 300 --output-on-failure

echo "=== Windows: korvalin-image.exe info --json against the Linux build"
DEMO=$ROOT/$LINUX_BUILD/demo/demo.eraw
[ -f "$DEMO" ] || fail "no demo image at $DEMO: build the Linux tree first"
WORK=$ROOT/$WIN_BUILD/e2e
rm -rf "$WORK" && mkdir -p "$WORK"
"$ROOT/$LINUX_BUILD/tools/korvalin-image" info --json "$DEMO" >"$WORK/info-linux.json"
wine_run "$ROOT/$WIN_BUILD/tools/korvalin-image.exe" info --json "$DEMO" >"$WORK/info-windows.json"
if grep -qv $'\r$' "$WORK/info-windows.json"; then
    fail "korvalin-image.exe printed a line without CR LF"
fi
tr -d '\r' <"$WORK/info-windows.json" >"$WORK/info-windows-lf.json"
cmp "$WORK/info-linux.json" "$WORK/info-windows-lf.json" ||
    fail "korvalin-image.exe info --json differs from the Linux build"

echo "=== Windows: korvalin-cli.exe write --all --json through the test FTD2XX.DLL"
cp "$ROOT/$WIN_BUILD/cli/korvalin-cli.exe" "$ROOT/$WIN_BUILD/tests/d2xx_double/FTD2XX.DLL" "$WORK/"
cp "$DEMO" "$WORK/demo.eraw"
cat >"$WORK/bench.ini" <<'INI'
[first]
serial  = 00123
latency = none
flash   = flash-00123.bin

[second]
serial  = 00456
latency = none
flash   = flash-00456.bin
INI
status=0
# The image by its absolute path: a path that begins with / is an argument, never an option.
(cd "$WORK" && KORVALIN_SIM=bench.ini wine_run ./korvalin-cli.exe write "$WORK/demo.eraw" --all --json \
    >write.jsonl 2>write.err) || status=$?
[ "$status" -eq 0 ] || { cat "$WORK/write.err" >&2; fail "write --all exited with $status, not 0"; }
for serial in 00123 00456; do
    flash_holds_image "$WORK/flash-$serial.bin" "$DEMO" "$ROOT/$LINUX_BUILD" || fail "$serial: see above"
    grep -q "\"event\":\"done\".*\"serial\":\"$serial\".*\"ok\":true" "$WORK/write.jsonl" ||
        fail "$serial: no successful done event"
done

echo "=== Windows: korvalin-cli.exe without FTD2XX.DLL"
rm "$WORK/FTD2XX.DLL"
status=0
(cd "$WORK" && wine_run ./korvalin-cli.exe list >list.out 2>list.err) || status=$?
[ "$status" -eq 6 ] || fail "without the library the exit code is $status, not 6"
grep -q "FTD2XX.DLL" "$WORK/list.err" || fail "the message does not name FTD2XX.DLL: $(cat "$WORK/list.err")"
echo "message: $(tr -d '\r' <"$WORK/list.err")"

# The windows, under Xvfb.
bash "$ROOT/scripts/test-windows-ui.sh" "$LINUX_BUILD"

# A program with the demo image bound into it, and the zip of the programs.
bash "$ROOT/scripts/test-windows-bound.sh" "$LINUX_BUILD"

echo "=== Windows phase passed in $(($(date +%s) - START)) s"
