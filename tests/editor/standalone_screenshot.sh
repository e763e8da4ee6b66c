#!/usr/bin/env bash
# Starts the standalone program on an X display of its own, takes a screenshot of its window as a user would see it,
# and checks the plug-in window inside it: a client area of 1120 x 840 with the background colour and the maker
# badge's orange at its place.
# Usage: standalone_screenshot.sh <standalone executable> <screenshot file to write>
set -euo pipefail

program=$1
screenshot=$2
here=$(dirname "$0")

# shellcheck source=../standalone_session.sh
. "$here/../standalone_session.sh"

session_begin
session_launch "$program"

# The window is mapped before the program has painted it, later still on a loaded machine: look until the checks
# pass, and report the last look's failures if they never do.
mkdir -p "$(dirname "$screenshot")"
shot_passes() {
    timeout 60 import -window "$session_window" "$session_scratch/shot.png" &&
        convert "$session_scratch/shot.png" "$session_scratch/shot.ppm" &&
        python3 "$here/standalone_shots.py" check "$session_scratch/shot.ppm" >"$session_scratch/check.txt" 2>&1
}
passed=true
session_poll "$session_patience" shot_passes || passed=false
if [ -f "$session_scratch/shot.png" ]; then
    cp "$session_scratch/shot.png" "$screenshot"
fi

cat "$session_scratch/check.txt" 2>/dev/null || true
if [ "$passed" != true ]; then
    echo "screenshot $screenshot failed its checks for $session_patience seconds" >&2
    exit 1
fi
echo "screenshot checked: $screenshot"
