#!/usr/bin/env bash
# Starts the standalone program on an X display of its own, takes a screenshot of its window as a user would see it,
# and checks the plug-in window inside it: a client area of 1120 x 840 with the background colour and the maker
# badge's orange at its place.
# Usage: standalone_screenshot.sh <standalone executable> <screenshot file to write>
set -euo pipefail

program=$1
screenshot=$2
here=$(dirname "$0")

# shellcheck source=../xdisplay/x_display_program.sh
. "$here/../xdisplay/x_display_program.sh"

display_start
program_launch "$program"

# The window is mapped before the program has painted it, later still on a loaded machine: look until the checks
# pass, and report the last look's failures if they never do.
mkdir -p "$(dirname "$screenshot")"
shot_passes() {
    timeout 60 import -window "$program_window" "$scratch/shot.png" &&
        convert "$scratch/shot.png" "$scratch/shot.ppm" &&
        python3 "$here/standalone_shots.py" check "$scratch/shot.ppm" >"$scratch/check.txt" 2>&1
}
passed=true
poll_until "$patience" shot_passes || passed=false
if [ -f "$scratch/shot.png" ]; then
    cp "$scratch/shot.png" "$screenshot"
fi

cat "$scratch/check.txt" 2>/dev/null || true
if [ "$passed" != true ]; then
    echo "screenshot $screenshot failed its checks for $patience seconds" >&2
    exit 1
fi
echo "screenshot checked: $screenshot"
