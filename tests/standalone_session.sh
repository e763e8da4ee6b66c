# shellcheck shell=bash
# Sourced by the tests that run the standalone program under X. Each test gets a display of its own, whatever
# DISPLAY says: windows, the mouse and the screen are shared by everything on a display, and tests run in parallel
# would find and click each other's windows. The program runs with a scratch home, so the wrapper's settings file
# stays out of the user's configuration.
#
#   session_begin                      scratch folder, own X server, cleanup on exit
#   session_hold_close_protocol HELPER keeps the close protocol's atoms alive (call before session_launch)
#   session_launch PROGRAM             starts it and waits for its visible window: sets session_pid, session_window
#   session_close HELPER               asks the window to close, again while it stays open, and expects a clean exit
#   session_poll SECONDS COMMAND...    runs COMMAND until it succeeds; fails once SECONDS have passed
#   session_fail MESSAGE...            reports, shows the program's output and exits 1
#
# session_scratch is the scratch folder and the program's home; session_output holds what the program printed.
#
# Every wait is for a condition, with a limit of session_patience seconds: a shared, loaded machine may take many
# seconds to start a server or a program, and a limit only decides how long a real fault takes to be reported.

session_patience=${SESSION_PATIENCE:-60}
session_scratch=""
session_output=""
session_server=""
session_holder=""
session_pid=""
session_window=""

# session_poll SECONDS COMMAND...: runs COMMAND every tenth of a second until it succeeds (status 0) or SECONDS have
# passed (status 1). COMMAND runs at least once, however long the previous step took.
session_poll() {
    local limit=$1
    shift
    local deadline=$((SECONDS + limit))
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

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

# Succeeds once the server wrote its display number; gives up at once when it ended.
session_server_ready() {
    [ -s "$session_scratch/display" ] || ! kill -0 "$session_server" 2>/dev/null
}

session_begin() {
    session_scratch=$(mktemp -d)
    session_output="$session_scratch/output.txt"
    trap session_cleanup EXIT

    # The server picks a free display number and writes it once it accepts clients.
    Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>"$session_scratch/display" \
        2>"$session_scratch/xvfb.txt" &
    session_server=$!
    if ! session_poll "$session_patience" session_server_ready; then
        cat "$session_scratch/xvfb.txt" >&2
        session_fail "Xvfb did not start within $session_patience seconds"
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
    session_poll "$session_patience" session_holder_settled
    if ! grep -qx ready "$session_scratch/holder.txt"; then
        cat "$session_scratch/holder.txt" >&2
        session_fail "the close protocol helper did not get ready within $session_patience seconds"
    fi
}

session_holder_settled() {
    grep -qx ready "$session_scratch/holder.txt" || ! kill -0 "$session_holder" 2>/dev/null
}

session_launch() {
    local program=$1
    HOME="$session_scratch" "$program" >"$session_output" 2>&1 &
    session_pid=$!

    session_window=""
    session_poll "$session_patience" session_find_window
    [ -n "$session_window" ] && return 0
    kill -0 "$session_pid" 2>/dev/null || session_fail "the program ended before showing its window"
    session_fail "no window named Pulsewright appeared within $session_patience seconds"
}

# Every condition must hold (--all): a visible window of this process with exactly the program's name. Gives up at
# once when the program ended.
session_find_window() {
    session_window=$(xdotool search --all --onlyvisible --pid "$session_pid" --name '^Pulsewright$' 2>/dev/null |
        head -n 1 || true)
    [ -n "$session_window" ] || ! kill -0 "$session_pid" 2>/dev/null
}

# A mapped window does not mean a request reaches the program. The framework's X event loop (JUCE 7.0.5) handles X
# events only when poll() finds the X connection readable, but every Xlib call that waits for a reply reads the events
# that came before the reply into Xlib's own queue, where poll() cannot see them. The window is mapped early in the
# program's start-up, which then makes many such calls (XGetWindowAttributes and XGetInputFocus to take the focus,
# XGetWindowProperty whenever it asks whether the window is minimised); a request that arrives meanwhile waits in
# Xlib's queue until some later event wakes the loop. On a desktop the next mouse move or window manager message does
# that; on this display nothing else comes, and a loaded machine stretches the start-up out. A user would click the
# close button again; so does this, every two seconds while the program runs.
session_close() {
    local helper=$1
    local deadline=$((SECONDS + session_patience))
    local requests=0 window_gone=false status

    while [ "$SECONDS" -lt "$deadline" ]; do
        if [ "$window_gone" = false ]; then
            status=0
            "$helper" "$session_window" || status=$?
            case $status in
                0) requests=$((requests + 1)) ;;
                # The program took down its window between two requests: it is closing.
                3) window_gone=true ;;
                *) session_fail "the close request helper failed with status $status" ;;
            esac
        fi

        if session_poll 2 session_program_ended; then
            status=0
            wait "$session_pid" || status=$?
            session_pid=""
            [ "$status" -eq 0 ] || session_fail "the program exited with status $status"
            echo "closed after $requests close request(s)"
            return 0
        fi
    done
    session_fail "the program did not exit within $session_patience seconds of the first of $requests close requests"
}

session_program_ended() {
    ! kill -0 "$session_pid" 2>/dev/null
}
