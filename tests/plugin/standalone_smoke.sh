#!/usr/bin/env bash
# Starts the standalone program on an X display of its own, waits for its window, asks it to close as a window
# manager would as soon as the window appears, and expects a clean exit and the wrapper's settings file written.
# Usage: standalone_smoke.sh <standalone executable> <send-close-request helper>
set -euo pipefail

program=$1
close_request=$2

# shellcheck source=../standalone_session.sh
. "$(dirname "$0")/../standalone_session.sh"

session_begin
session_hold_close_protocol "$close_request"
session_launch "$program"

echo "window $session_window: $(xdotool getwindowname "$session_window")"
session_close "$close_request"

[ -f "$session_scratch/.config/Pulsewright.settings" ] || session_fail "the program left no settings file"
echo "closed cleanly"
