#!/usr/bin/env bash
# Starts the standalone program on an X display of its own, waits for its window, asks it to close as a window
# manager would as soon as the window appears, and expects a clean exit and the wrapper's settings file written.
# Usage: standalone_smoke.sh <standalone executable> <send-close-request helper>
set -euo pipefail

program=$1
close_request=$2

# shellcheck source=../xdisplay/x_display_program.sh
. "$(dirname "$0")/../xdisplay/x_display_program.sh"

display_start
display_hold_close_protocol "$close_request"
program_launch "$program"

echo "window $program_window: $(xdotool getwindowname "$program_window")"
program_close "$close_request"

[ -f "$scratch/.config/Pulsewright.settings" ] || fail_test "the program left no settings file"
echo "closed cleanly"
