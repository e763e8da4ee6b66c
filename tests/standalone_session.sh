# shellcheck shell=bash
# Sourced by the tests that run the standalone program under X. Each test gets a display of its own, whatever
# DISPLAY says: windows, the mouse and the screen are shared by everything on a display, and tests run in parallel
# would find and click each other's windows. The program runs with a scratch home, so the wrapper's settings file
# stays out of the user's configuration.
#
#   session_begin                      scratch folder, own X server, cleanup on exit
#   session_hold_close_protocol HELPER keeps the close protocol's atoms alive (call before session_launch)
#   session_launch PROGRAM             starts it and waits for its visible window: sets session_pid, session_window
#   session_close HELPER               sends a close request and expects a clean exit within ten seconds
#   session_fail MESSAGE...            reports, shows the program's output and exits 1
#
# session_scratch is the scratch folder and the program's home; session_output holds what the program printed.

session_scratch=""
session_output=""
session_server=""
session_holder=""
session_pid=""
session_window=""

session_fail() {
    echo "$*" >&2
    if [ -n "$session_output" ] && [ -f "$session_output" ]; then
        cat "$session_output" >&2
    fi
    exit 1
}

# Ends the program (politely first), the atom holder and the X server, and removes the scratch folder.
session_cleanup() {
    if [ -n "$session_pid" ] && kill -0 "$session_pid" 2>/dev/null; then
        kill -TERM "$session_pid" 2>/dev/null || true
        for _ in $(seq 1 50); do
            kill -0 "$session_pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -9 "$session_pid" 2>/dev/null || true
        wait "$session_pid" 2>/dev/null || true
    fi
    if [ -n "$session_holder" ]; then
        kill "$session_holder" 2>/dev/null || true
        wait "$session_holder" 2>/dev/null || true
    fi
    if [ -n "$session_server" ]; then
        kill "$session_server" 2>/dev/null || true
        wait "$session_server" 2>/dev/null || true
    fi
    if [ -n "$session_scratch" ]; then
        rm -rf "$session_scratch"
    fi
}

session_begin() {
    session_scratch=$(mktemp -d)
    session_output="$session_scratch/output.txt"
    trap session_cleanup EXIT

    # The server picks a free display number and writes it once it accepts clients.
    Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>"$session_scratch/display" \
        2>"$session_scratch/xvfb.txt" &
    session_server=$!
    for _ in $(seq 1 100); do
        [ -s "$session_scratch/display" ] && break
        kill -0 "$session_server" 2>/dev/null || break
        sleep 0.1
    done
    if [ ! -s "$session_scratch/display" ]; then
        cat "$session_scratch/xvfb.txt" >&2
        session_fail "Xvfb did not start"
    fi
    DISPLAY=":$(head -n 1 "$session_scratch/display")"
    export DISPLAY
}

# Without a window manager on the display nothing creates WM_PROTOCOLS and WM_DELETE_WINDOW, and a program that only
# looks them up would never take part in the close protocol: the helper creates them and keeps them alive.
session_hold_close_protocol() {
    local helper=$1
    "$helper" --hold >"$session_scratch/holder.txt" 2>&1 &
    session_holder=$!
    for _ in $(seq 1 100); do
        grep -qx ready "$session_scratch/holder.txt" && return 0
        kill -0 "$session_holder" 2>/dev/null || break
        sleep 0.1
    done
    cat "$session_scratch/holder.txt" >&2
    session_fail "the close protocol helper did not get ready"
}

session_launch() {
    local program=$1
    HOME="$session_scratch" "$program" >"$session_output" 2>&1 &
    session_pid=$!

    # Every condition must hold (--all): a visible window of this process with exactly the program's name.
    session_window=""
    for _ in $(seq 1 300); do
        session_window=$(xdotool search --all --onlyvisible --pid "$session_pid" --name '^Pulsewright$' 2>/dev/null |
            head -n 1 || true)
        [ -n "$session_window" ] && return 0
        kill -0 "$session_pid" 2>/dev/null || session_fail "the program ended before showing its window"
        sleep 0.1
    done
    session_fail "no window named Pulsewright appeared within 30 seconds"
}

session_close() {
    local helper=$1
    "$helper" "$session_window"

    for _ in $(seq 1 100); do
        if ! kill -0 "$session_pid" 2>/dev/null; then
            local status=0
            wait "$session_pid" || status=$?
            session_pid=""
            [ "$status" -eq 0 ] || session_fail "the program exited with status $status"
            return 0
        fi
        sleep 0.1
    done
    session_fail "the program did not exit within 10 seconds of the close request"
}
