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

# The first paint may take a moment to reach the screen: look again for a few seconds before giving up.
mkdir -p "$(dirname "$screenshot")"
passed=false
for attempt in $(seq 1 10); do
    sleep 0.5
    import -window "$session_window" "$session_scratch/shot.png"
    convert "$session_scratch/shot.png" "$session_scratch/shot.ppm"
    if python3 "$here/standalone_shots.py" check "$session_scratch/shot.ppm" >"$session_scratch/check.txt" 2>&1; then
        passed=true
        break
    fi
done
cp "$session_scratch/shot.png" "$screenshot"

cat "$session_scratch/check.txt"
if [ "$passed" != true ]; then
    echo "screenshot $screenshot failed its checks after $attempt attempts" >&2
    exit 1
fi
echo "screenshot checked: $screenshot"
