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

# shoot NAME: a screenshot of the window as $scratch/NAME.ppm.
shoot() {
    timeout 60 import -window "$window" -depth 8 "ppm:$scratch/$1.ppm"
}

# keep NAME: the screenshot last checked, as $artefacts/NAME.png.
keep() {
    convert "$scratch/$1.ppm" "$artefacts/$1.png"
}

# shot_repeats NAME: shoots NAME again and succeeds when it shows what the previous screenshot NAME showed.
shot_repeats() {
    cp "$scratch/$1.ppm" "$scratch/$1.previous.ppm"
    shoot "$1" && cmp -s "$scratch/$1.ppm" "$scratch/$1.previous.ppm"
}

# settle NAME: shoots NAME until two screenshots in a row agree, so a change still being painted is not kept half
# done and the next step compares against the window as it stays.
settle() {
    session_poll "$session_patience" shot_repeats "$1" || session_fail "the window did not stop changing after $1"
}

# The window is mapped before the program has painted it, and the status line is written by the first timer tick;
# a loaded machine stretches both out. Wait for the plug-in window's corner and the status line's text.
started() {
    local origin
    shoot start || return 1
    origin=$(shots origin "$scratch/start.ppm") || return 1
    read -r ox oy <<<"$origin"
    shots written "$scratch/start.ppm" "$scratch/layout.txt" status "$ox" "$oy"
}
session_poll "$session_patience" started ||
    session_fail "the plug-in window and its status line were not painted within $session_patience seconds"
echo "plug-in window at $ox, $oy inside window $window"
settle start
keep start

# rest_pointer: moves the pointer onto the plug-in window's background, where it lights no control up, so only a
# click can change a watched area. Each call moves it by one pixel, so that it always sends the program an event:
# that wakes the framework's X event loop if it left a click's last event unread (see session_close).
rest_x=10
rest_pointer() {
    rest_x=$((21 - rest_x))
    xdotool mousemove --window "$window" "$((ox + rest_x))" "$((oy + 10))"
}

# click NAME REFERENCE WATCHED RESULT: clicks the middle of the control NAME, rests the pointer, and waits until the
# area WATCHED differs from the screenshot REFERENCE; the settled window is kept as RESULT. While nothing changes the
# pointer moves again every second, as a user's hand would.
click() {
    local name=$1 reference=$2 watched=$3 result=$4 x y
    read -r x y <<<"$(shots centre "$scratch/layout.txt" "$name" "$ox" "$oy")"
    xdotool mousemove --window "$window" "$x" "$y" click 1
    rest_pointer

    local deadline=$((SECONDS + session_patience)) nudge=$((SECONDS + 1))
    until shoot "$result" &&
        shots changed "$scratch/$reference.ppm" "$scratch/$result.ppm" "$scratch/layout.txt" "$watched" "$ox" "$oy"; do
        if [ "$SECONDS" -ge "$deadline" ]; then
            keep "$result" || true
            session_fail "after clicking $name the $watched did not change (see $artefacts/$result.png)"
        fi
        if [ "$SECONDS" -ge "$nudge" ]; then
            rest_pointer
            nudge=$((SECONDS + 1))
        fi
        sleep 0.1
    done
    settle "$result"
    keep "$result"
    echo "$name: $watched changed"
}

click generate start grid after-generate
click buildSong after-generate grid after-build-song
click preview after-build-song preview after-preview

kill -0 "$session_pid" 2>/dev/null || session_fail "the program is no longer running after the clicks"

session_close "$close_request"
echo "closed cleanly"
