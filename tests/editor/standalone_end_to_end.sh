#!/usr/bin/env bash
# Uses the standalone program as a person would: on an X display of its own it clicks "GENERATE GROOVE", the
# build-song button and "PLAY PREVIEW" where the window shows them, takes a screenshot after each click, and checks
# that the pattern grid changed after each generation and the preview button after its click; then it checks that
# the program still runs and closes it the way a window manager's close button does.
# Usage: standalone_end_to_end.sh <standalone executable> <send-close-request helper> <layout printer>
#                                 <folder for the screenshots>
set -euo pipefail

program=$1
close_request=$2
layout_printer=$3
artefacts=$4
here=$(dirname "$0")

# shellcheck source=../standalone_session.sh
. "$here/../standalone_session.sh"

session_begin
session_hold_close_protocol "$close_request"
session_launch "$program"
window=$session_window
scratch=$session_scratch

mkdir -p "$artefacts"
"$layout_printer" >"$scratch/layout.txt"

shots() {
    python3 "$here/standalone_shots.py" "$@"
}

shoot() {
    timeout 20 import -window "$window" -depth 8 "ppm:$scratch/$1.ppm"
}

# The first paint may take a moment to reach the screen.
origin=""
for _ in $(seq 1 50); do
    sleep 0.2
    shoot start
    if origin=$(shots origin "$scratch/start.ppm"); then
        break
    fi
done
[ -n "$origin" ] || session_fail "the plug-in window was never painted"
read -r ox oy <<<"$origin"
echo "plug-in window at $ox, $oy inside window $window"
# Let the first timer ticks write the status line and the button texts before the reference screenshot.
sleep 0.5
shoot start

# click <layout name> <reference screenshot> <area to watch> <screenshot to write>
# Clicks the middle of a control and waits up to five seconds for the watched area to change.
click() {
    local name=$1 reference=$2 watched=$3 result=$4
    read -r x y <<<"$(shots centre "$scratch/layout.txt" "$name" "$ox" "$oy")"
    xdotool mousemove --window "$window" "$x" "$y" click 1
    for _ in $(seq 1 50); do
        sleep 0.1
        shoot "$result"
        if shots changed "$scratch/$reference.ppm" "$scratch/$result.ppm" "$scratch/layout.txt" "$watched" \
            "$ox" "$oy"; then
            # Let the paint finish before the screenshot is kept.
            sleep 0.3
            shoot "$result"
            timeout 20 import -window "$window" "$artefacts/$result.png"
            echo "$name: $watched changed"
            return 0
        fi
    done
    timeout 20 import -window "$window" "$artefacts/$result.png" || true
    session_fail "after clicking $name the $watched did not change (see $artefacts/$result.png)"
}

timeout 20 import -window "$window" "$artefacts/start.png"
click generate start grid after-generate
click buildSong after-generate grid after-build-song
click preview after-build-song preview after-preview

kill -0 "$session_pid" 2>/dev/null || session_fail "the program is no longer running after the clicks"

session_close "$close_request"
echo "closed cleanly"
