#!/usr/bin/env bash
# The Windows checks of a bound image, after scripts/test-windows.sh has cross-built build-windows/
# (built here when it has not), under Wine in the same prefix:
#   1. the demo image bound into korvalin-cli.exe by the Linux korvalin-image and by
#      korvalin-image.exe gives the same file; korvalin-image.exe info names the image; removing
#      it gives back the linker's file byte for byte (the PE checksum recomputed as the linker
#      computed it);
#   2. the bound korvalin-cli.exe writes it with no image named through the project's test
#      double of FTD2XX.DLL: exit code 0, and the flash holds the image;
#   3. a copy with one flipped byte in the image refuses with exit code 5 and one line on why;
#   4. the zip of the Windows programs holds the programs and the README.
# Any wrong result ends the script with a message and a non-zero status.
#   scripts/test-windows-bound.sh [LINUX_BUILD_DIR]   (default build/: its korvalin-image and demo)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
LINUX_BUILD=${1:-build}
WIN_BUILD=build-windows

fail() {
    echo "test-windows-bound: FAILED: $*" >&2
    exit 1
}

[ -f "$ROOT/$WIN_BUILD/cli/korvalin-cli.exe" ] || bash scripts/build-windows.sh "$WIN_BUILD"
export KORVALIN_WINEPREFIX=${KORVALIN_WINEPREFIX:-$ROOT/$WIN_BUILD/wine}
wine_run() { "$ROOT/scripts/wine-run.sh" "$@"; }
TOOL=$ROOT/$LINUX_BUILD/tools/korvalin-image
DEMO=$ROOT/$LINUX_BUILD/demo/demo.eraw
[ -x "$TOOL" ] && [ -f "$DEMO" ] || fail "no korvalin-image or demo image in $LINUX_BUILD: build the Linux tree first"
WORK=$ROOT/$WIN_BUILD/bound
rm -rf "$WORK" && mkdir -p "$WORK"
cp "$ROOT/$WIN_BUILD/cli/korvalin-cli.exe" "$ROOT/$WIN_BUILD/tools/korvalin-image.exe" \
    "$ROOT/$WIN_BUILD/tests/d2xx_double/FTD2XX.DLL" "$DEMO" "$WORK/"

echo "=== Windows: binding the demo image into korvalin-cli.exe"
"$TOOL" bind "$WORK/korvalin-cli.exe" "$DEMO" -o "$WORK/bound-linux.exe" >/dev/null
(cd "$WORK" && wine_run ./korvalin-image.exe bind korvalin-cli.exe demo.eraw -o bound.exe >bind.out 2>bind.err) ||
    { cat "$WORK/bind.err" >&2; fail "korvalin-image.exe bind failed"; }
cmp "$WORK/bound.exe" "$WORK/bound-linux.exe" || fail "the Windows and Linux tools bind differently"
(cd "$WORK" && wine_run ./korvalin-image.exe bind --remove bound.exe -o plain.exe >/dev/null) ||
    fail "korvalin-image.exe bind --remove failed"
cmp "$WORK/plain.exe" "$WORK/korvalin-cli.exe" || fail "removing the image does not give the program back"
(cd "$WORK" && wine_run ./korvalin-image.exe info bound.exe >info.out) || fail "korvalin-image.exe info on bound.exe"
tr -d '\r' <"$WORK/info.out"
grep -q 'label         "TAVI-2.19"' "$WORK/info.out" || fail "info does not name the bound image"
grep -q "Windows program carrying a bound firmware image" "$WORK/info.out" || fail "info: not a Windows program"

cat >"$WORK/bench.ini" <<'INI'
[first]
serial  = 00123
latency = none
flash   = flash-00123.bin
INI

echo "=== Windows: the bound korvalin-cli.exe writes its image, no image named"
status=0
(cd "$WORK" && KORVALIN_SIM=bench.ini wine_run ./bound.exe write --all --json >write.jsonl 2>write.err) ||
    status=$?
[ "$status" -eq 0 ] || { cat "$WORK/write.err" >&2; fail "write --all exited with $status, not 0"; }
payload_size=$("$TOOL" info --json "$DEMO" | grep -o '"payload_size":[0-9]*' | cut -d: -f2)
tail -c "$payload_size" "$DEMO" >"$WORK/payload.bin"
# The default part (LPC1768, SectorMap30) is written from sector 10, at 0xA000.
cmp -i 0:$((0xA000)) -n "$payload_size" "$WORK/payload.bin" "$WORK/flash-00123.bin" ||
    fail "the flash does not hold the bound image"
grep -q '"event":"done".*"ok":true' "$WORK/write.jsonl" || fail "no successful done event"

echo "=== Windows: one flipped byte in the bound image"
offset=$("$TOOL" info --json "$WORK/bound.exe" | grep -o '"image_offset":[0-9]*' | cut -d: -f2)
cp "$WORK/bound.exe" "$WORK/damaged.exe"
at=$((offset + 1000))
byte=$(od -An -tu1 -j "$at" -N1 "$WORK/damaged.exe" | tr -d ' ')
printf "$(printf '\\%03o' $((byte ^ 1)))" | dd of="$WORK/damaged.exe" bs=1 seek="$at" conv=notrunc status=none
rm -f "$WORK/flash-00123.bin"
status=0
(cd "$WORK" && KORVALIN_SIM=bench.ini KORVALIN_LANG=en wine_run ./damaged.exe write --all \
    >damaged.out 2>damaged.err) || status=$?
[ "$status" -eq 5 ] || fail "the damaged copy exited with $status, not 5"
tr -d '\r' <"$WORK/damaged.err"
[ "$(tr -d '\r' <"$WORK/damaged.err" | wc -l)" -eq 1 ] || fail "not one line on the damaged image"
grep -q "bound into the program is not used: .*SHA-256" "$WORK/damaged.err" || fail "the line does not say why"

echo "=== Windows: the zip of the programs"
cmake --build "$WIN_BUILD" --target package >"$WORK/package.log" 2>&1 ||
    { cat "$WORK/package.log" >&2; fail "cpack ZIP failed"; }
zip=$(ls "$ROOT/$WIN_BUILD"/korvalin-*-windows-x64.zip)
listing=$(cmake -E tar tf "$zip")
echo "$listing"
for entry in bin/korvalin-cli.exe bin/korvalin-image.exe bin/korvalin.exe bin/korvalin-station.exe \
    README.txt; do
    grep -q "/$entry$" <<<"$listing" || fail "the zip lacks $entry"
done
echo "=== Windows bound-image checks passed"
