# shellcheck shell=bash
# Sourced by the tests that run the standalone program under X. Each test gets a display of its own, whatever
# DISPLAY says: windows, the mouse and the screen are shared by everything on a display, and tests run in parallel
# would find and click each other's windows. The program runs with a scratch home, so the wrapper's settings file
# stays out of the user's configuration.
#
#   display_start                      scratch folder, own X server, cleanup on exit
#   display_hold_close_protocol HELPER keeps the close protocol's atoms alive (call before program_launch)
#   program_launch PROGRAM             starts it and waits for its visible window: sets program_pid, program_window
#   program_close HELPER               asks the window to close, again while it stays open, and expects a clean exit
#   poll_until SECONDS COMMAND...      runs COMMAND until it succeeds; fails once SECONDS have passed
#   fail_test MESSAGE...               reports, shows the program's output and exits 1
#
# scratch is the scratch folder and the program's home; program_output holds what the program printed.
#
# Every wait is for a condition, with a limit of patience seconds: a shared, loaded machine may take many seconds
# to start a server or a program, and a limit only decides how long a real fault takes to be reported.

patience=${TEST_PATIENCE:-60}
scratch=""
program_output=""
display_server=""
close_protocol_holder=""
program_pid=""
program_window=""

# poll_until SECONDS COMMAND...: runs COMMAND every tenth of a second until it succeeds (status 0) or SECONDS have
# passed (status 1). COMMAND runs at least once, however long the previous step took.
poll_until() {
    local limit=$1
    shift
    local deadline=$((SECONDS + limit))
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

fail_test() {
    echo "$*" >&2
    if [ -n "$program_output" ] && [ -f "$program_output" ]; then
        cat "$program_output" >&2
    fi
    exit 1
}

# Ends the program (politely first), the atom holder and the X server, and removes the scratch folder.
display_cleanup() {
    if [ -n "$program_pid" ] && kill -0 "$program_pid" 2>/dev/null; then
        kill -TERM "$program_pid" 2>/dev/null || true
        for _ in $(seq 1 50); do
            kill -0 "$program_pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -9 "$program_pid" 2>/dev/null || true
        wait "$program_pid" 2>/dev/null || true
    fi
    if [ -n "$close_protocol_holder" ]; then
        kill "$close_protocol_holder" 2>/dev/null || true
        wait "$close_protocol_holder" 2>/dev/null || true
    fi
    if [ -n "$display_server" ]; then
        kill "$display_server" 2>/dev/null || true
        wait "$display_server" 2>/dev/null || true
    fi
    if [ -n "$scratch" ]; then
        rm -rf "$scratch"
    fi
}

# Succeeds once the server wrote its display number; gives up at once when it ended.
display_server_ready() {
    [ -s "$scratch/display" ] || ! kill -0 "$display_server" 2>/dev/null
}

display_start() {
    scratch=$(mktemp -d)
    program_output="$scratch/output.txt"
    trap display_cleanup EXIT

    # The server picks a free display number and writes it once it accepts clients.
    Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>"$scratch/display" \
        2>"$scratch/xvfb.txt" &
    display_server=$!
    if ! poll_until "$patience" display_server_ready; then
        cat "$scratch/xvfb.txt" >&2
        fail_test "Xvfb did not start within $patience seconds"
    fi
    DISPLAY=":$(head -n 1 "$scratch/display")"
    export DISPLAY
}

# Without a window manager on the display nothing creates WM_PROTOCOLS and WM_DELETE_WINDOW, and a program that only
# looks them up would never take part in the close protocol: the helper creates them and keeps them alive.
display_hold_close_protocol() {
    local helper=$1
    "$helper" --hold >"$scratch/holder.txt" 2>&1 &
    close_protocol_holder=$!
    poll_until "$patience" close_protocol_holder_settled
    if ! grep -qx ready "$scratch/holder.txt"; then
        cat "$scratch/holder.txt" >&2
        fail_test "the close protocol helper did not get ready within $patience seconds"
    fi
}

close_protocol_holder_settled() {
    grep -qx ready "$scratch/holder.txt" || ! kill -0 "$close_protocol_holder" 2>/dev/null
}

program_launch() {
    local program=$1
    HOME="$scratch" "$program" >"$program_output" 2>&1 &
    program_pid=$!

    program_window=""
    poll_until "$patience" program_find_window
    [ -n "$program_window" ] && return 0
    kill -0 "$program_pid" 2>/dev/null || fail_test "the program ended before showing its window"
    fail_test "no window named Pulsewright appeared within $patience seconds"
}

# Every condition must hold (--all): a visible window of this process with exactly the program's name. Gives up at
# once when the program ended.
program_find_window() {
    program_window=$(xdotool search --all --onlyvisible --pid "$program_pid" --name '^Pulsewright$' 2>/dev/null |
        head -n 1 || true)
    [ -n "$program_window" ] || ! kill -0 "$program_pid" 2>/dev/null
}

# A mapped window does not mean a request reaches the program. The framework's X event loop (JUCE 7.0.5) handles X
# events only when poll() finds the X connection readable, but every Xlib call that waits for a reply reads the events
# that came before the reply into Xlib's own queue, where poll() cannot see them. The window is mapped early in the
# program's start-up, which then makes many such calls (XGetWindowAttributes and XGetInputFocus to take the focus,
# XGetWindowProperty whenever it asks whether the window is minimised); a request that arrives meanwhile waits in
# Xlib's queue until some later event wakes the loop. On a desktop the next mouse move or window manager message does
# that; on this display nothing else comes, and a loaded machine stretches the start-up out. A user would click the
# close button again; so does this, every two seconds while the program runs.
program_close() {
    local helper=$1
    local deadline=$((SECONDS + patience))
    local requests=0 window_gone=false status

    while [ "$SECONDS" -lt "$deadline" ]; do
        if [ "$window_gone" = false ]; then
            status=0
            "$helper" "$program_window" || status=$?
            case $status in
                0) requests=$((requests + 1)) ;;
                # The program took down its window between two requests: it is closing.
                3) window_gone=true ;;
                *) fail_test "the close request helper failed with status $status" ;;
            esac
        fi

        if poll_until 2 program_ended; then
            status=0
            wait "$program_pid" || status=$?
            program_pid=""
            [ "$status" -eq 0 ] || fail_test "the program exited with status $status"
            echo "closed after $requests close request(s)"
            return 0
        fi
    done
    fail_test "the program did not exit within $patience seconds of the first of $requests close requests"
}

program_ended() {
    ! kill -0 "$program_pid" 2>/dev/null
}
