#!/usr/bin/env bash
# Starts the standalone program on an X display, waits for its window, asks it to close as a window manager
# would, and expects a clean exit within a few seconds.
# Usage: standalone_smoke.sh <standalone executable> <send-close-request helper>
set -euo pipefail

program=$1
close_request=$2

if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1920x1200x24" "$0" "$@"
fi

# A home of its own keeps the wrapper's settings file out of the user's configuration.
scratch=$(mktemp -d)
pid=""
holder=""
cleanup() {
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
        kill -9 "$pid" 2>/dev/null || true
    fi
    if [ -n "$holder" ]; then
        kill "$holder" 2>/dev/null || true
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT

# Stands in for the window manager's part of the close protocol (see the helper).
coproc HOLDER { exec "$close_request" --hold; }
holder=$HOLDER_PID
read -r ready <&"${HOLDER[0]}"
[ "$ready" = "ready" ]

HOME="$scratch" "$program" >"$scratch/output.txt" 2>&1 &
pid=$!

window=""
for _ in $(seq 1 300); do
    window=$(xdotool search --onlyvisible --pid "$pid" --name '^Pulsewright$' 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    if ! kill -0 "$pid" 2>/dev/null; then
        echo "the program ended before showing its window" >&2
        cat "$scratch/output.txt" >&2
        exit 1
    fi
    sleep 0.1
done

if [ -z "$window" ]; then
    echo "no window named Pulsewright appeared within 30 seconds" >&2
    cat "$scratch/output.txt" >&2
    exit 1
fi

echo "window $window: $(xdotool getwindowname "$window")"
"$close_request" "$window"

for _ in $(seq 1 100); do
    if ! kill -0 "$pid" 2>/dev/null; then
        status=0
        wait "$pid" || status=$?
        pid=""
        if [ "$status" -ne 0 ]; then
            echo "the program exited with status $status" >&2
            cat "$scratch/output.txt" >&2
            exit 1
        fi
        if [ ! -f "$scratch/.config/Pulsewright.settings" ]; then
            echo "the program left no settings file" >&2
            exit 1
        fi
        echo "closed cleanly"
        exit 0
    fi
    sleep 0.1
done

echo "the program did not exit within 10 seconds of the close request" >&2
cat "$scratch/output.txt" >&2
exit 1
