#!/usr/bin/env bash
# Takes the station window's screenshots for docs/ under Xvfb, on a simulated bench of four
# fixtures (A1, A2, B1, B2):
#   station-idle.png     devices attached, no image chosen yet;
#   station-window.png   armed, mid-run: one device written, one failed (its second block write
#                        answers status 133), one stopped by the operator during its job, and one
#                        running its application, sent to be reconnected.
# The stop is the operator's: a click on the tile's Stop button, through xdotool.
#   scripts/station-screenshots.sh [BUILD_DIR [OUT_DIR]]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out=${2:-docs}
station="$build/station_app/korvalin-station"
image="$build/demo/demo.eraw"
for needed in "$station" "$image"; do
    [[ -e "$needed" ]] || { echo "missing $needed: build korvalin-station and demo_image" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/korvalin-station.ini" <<'INI'
[station]
name = Bench 3
operator = Ivanova
lot = 2026-118

[slots]
1-1.1 = A1
1-1.2 = A2
1-1.3 = B1
1-1.4 = B2
INI

# One device per fixture; extra keys per device after the serial.
bench() {
    local a1=$1 a2=$2 b1=$3 b2=$4
    printf '[dev-1]\nserial = 10421\nport = 1-1.1\nlatency = none\n%b\n' "$a1"
    printf '[dev-2]\nserial = 10422\nport = 1-1.2\nlatency = none\n%b\n' "$a2"
    printf '[dev-3]\nserial = 10423\nport = 1-1.3\n%b\n' "$b1"
    printf '[dev-4]\nserial = 10424\nport = 1-1.4\nlatency = none\n%b\n' "$b2"
}

# Runs the station on the display, gives it time, runs the steps, takes the picture.
#   shot NAME SECONDS_BEFORE_STEPS STEPS SECONDS_AFTER ARGS...
shot() {
    local name=$1 before=$2 steps=$3 after=$4
    shift 4
    xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
        set -u
        "$0" "$@" &
        pid=$!
        sleep '"$before"'
        '"$steps"'
        sleep '"$after"'
        import -window root "'"$work/$name"'"
        kill -TERM $pid
        wait $pid || true
    ' "$station" --simulate --station-file "$work/korvalin-station.ini" "$@"
    cp "$work/$name" "$out/$name"
    echo "$out/$name"
}

export KORVALIN_HISTORY="$work/history.sqlite"
export KORVALIN_CENTRAL=
export LANG=C.UTF-8

bench "" "" "" "" >"$work/bench.ini"
KORVALIN_SIM="$work/bench.ini" shot station-idle.png 3 ":" 0

# B1 writes slowly (realistic latency) so that it is mid-job when the operator stops it; B2 runs
# its application firmware.
bench "" "faults = write#2:status=133" "" "mode = application" >"$work/bench.ini"
# Four tiles lie in two rows of two at 1280×800: B1's Stop button is at the right end of the bar,
# at the bottom of the left tile of the second row.
stop_b1='xdotool mousemove 588 768 click 1'
KORVALIN_SIM="$work/bench.ini" shot station-window.png 3 "$stop_b1" 1.5 --arm "$image"
