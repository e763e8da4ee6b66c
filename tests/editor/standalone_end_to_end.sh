#!/usr/bin/env bash
# Uses the standalone program as a person would: on an X display of its own it clicks "GENERATE GROOVE", the
# build-song button, choice boxes, "PLAY PREVIEW", "LOCK KICK" and "MUTATE" where the window shows them, takes a
# screenshot after each step, and checks what a user would look at: the pattern grid after each generation, the
# preview button after its click, the SONG DURATION box after a change of genre, no new song after choosing the song
# length already chosen, and a mutated pattern with its kicks kept that stays; then it checks that the program still
# runs, closes it the way a window manager's close button does, starts it again with the same settings folder and
# expects the same grid and kick lock, and closes it once more.
# Usage: standalone_end_to_end.sh <standalone executable> <send-close-request helper> <layout printer>
#                                 <folder for the screenshots>
set -euo pipefail

program=$1
close_request=$2
layout_printer=$3
artefacts=$4
here=$(dirname "$0")

# shellcheck source=../xdisplay/x_display_program.sh
. "$here/../xdisplay/x_display_program.sh"

display_start
display_hold_close_protocol "$close_request"
program_launch "$program"
window=$program_window

mkdir -p "$artefacts"
"$layout_printer" >"$scratch/layout.txt"

shots() {
    python3 "$here/standalone_shots.py" "$@"
}

# shoot NAME: a screenshot of the window as $scratch/NAME.ppm.
shoot() {
    timeout 60 import -window "$window" -depth 8 "ppm:$scratch/$1.ppm"
}

# rest_pointer: moves the pointer onto the plug-in window's background, where it lights no control up, so only a
# click can change a watched area. Each call moves it by one pixel, so that it always sends the program an event:
# that wakes the framework's X event loop, which leaves events unread whenever an Xlib call that waits for a reply
# read them into Xlib's queue (see program_close). The expose that asks the program to paint the controls again
# once a choice box's list is gone is such an event: the list's window is destroyed with a call that waits.
rest_pointer() {
    wiggle "$((ox + 10))" "$((oy + 10))"
}

# wiggle X Y: puts the pointer on X, Y and on the pixel to its right by turns, so that each call sends the program an
# event while the pointer stays over the same control.
wiggle_x=0
wiggle() {
    wiggle_x=$((1 - wiggle_x))
    xdotool mousemove --window "$window" "$(($1 + wiggle_x))" "$2"
}

# look NAME: moves the pointer (see rest_pointer), then shoots NAME. Every screenshot that a step waits on is taken
# this way, so the window is never judged while an event it was sent sits unread.
look() {
    rest_pointer && shoot "$1"
}

# keep NAME: the screenshot last checked, as $artefacts/NAME.png.
keep() {
    convert "$scratch/$1.ppm" "$artefacts/$1.png"
}

# shot_repeats NAME: looks at NAME again and succeeds when it shows what the previous screenshot NAME showed.
shot_repeats() {
    cp "$scratch/$1.ppm" "$scratch/$1.previous.ppm"
    look "$1" && cmp -s "$scratch/$1.ppm" "$scratch/$1.previous.ppm"
}

# settle NAME: shoots NAME until two screenshots in a row agree, so a change still being painted is not kept half
# done and the next step compares against the window as it stays.
settle() {
    poll_until "$patience" shot_repeats "$1" || fail_test "the window did not stop changing after $1"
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
poll_until "$patience" started ||
    fail_test "the plug-in window and its status line were not painted within $patience seconds"
echo "plug-in window at $ox, $oy inside window $window"
declare -A centre
while read -r name x y; do
    centre[$name]="$x $y"
done < <(shots centres "$scratch/layout.txt" "$ox" "$oy")
settle start
keep start

# await_change NAME REFERENCE WATCHED RESULT: waits until the area WATCHED differs from the screenshot REFERENCE
# after the user did NAME; the settled window is kept as RESULT.
await_change() {
    local name=$1 reference=$2 watched=$3 result=$4
    if ! poll_until "$patience" look_changed "$reference" "$result" "$watched"; then
        keep "$result" || true
        fail_test "after $name the $watched did not change (see $artefacts/$result.png)"
    fi
    settle "$result"
    keep "$result"
    echo "$name: $watched changed"
}

look_changed() {
    local reference=$1 result=$2 watched=$3
    look "$result" &&
        shots changed "$scratch/$reference.ppm" "$scratch/$result.ppm" "$scratch/layout.txt" "$ox" "$oy" "$watched" \
            >/dev/null
}

# click NAME REFERENCE WATCHED RESULT: clicks the middle of the control NAME, rests the pointer, and waits until the
# area WATCHED differs from the screenshot REFERENCE; the settled window is kept as RESULT.
click() {
    local name=$1 x y
    read -r x y <<<"${centre[$name]}"
    xdotool mousemove --window "$window" "$x" "$y" click 1
    rest_pointer
    await_change "clicking $name" "${@:2}"
}

# A choice box drops its list down in a window of its own, named "menu". It covers the controls below the box, so
# nothing there is looked at while it is open.
menu=""
menu_open() {
    menu=$(xdotool search --all --onlyvisible --pid "$program_pid" --name '^menu$' 2>/dev/null | head -n 1 || true)
    [ -n "$menu" ]
}
menu_closed() {
    ! menu_open
}

# While a list is open the framework asks the server for the pointer's buttons many times a second, and each of
# these calls can leave an event unread; so the pointer moves while the program is waited on here too.
menu_open_at() {
    wiggle "$1" "$2" && menu_open
}
menu_gone() {
    rest_pointer && menu_closed
}

# choose BOX ITEM COUNT: opens the choice box BOX with a click and clicks item ITEM (counted from 0) of the COUNT in
# its list, which are all of the same height; returns once the list is gone.
choose() {
    local box=$1 item=$2 count=$3 x y geometry width height
    read -r x y <<<"${centre[$box]}"
    xdotool mousemove --window "$window" "$x" "$y" click 1
    poll_until "$patience" menu_open_at "$x" "$y" || fail_test "clicking $box opened no list"

    # The framework takes a release over an item for a choice only once 250 ms have passed since it created the
    # list, which it did before the list was seen; 300 ms from now is later on any machine. A second click to make
    # up for an early one could land on the window below if the first had closed the list meanwhile.
    sleep 0.3
    geometry=$(xdotool getwindowgeometry --shell "$menu")
    width=$(sed -n 's/^WIDTH=//p' <<<"$geometry")
    height=$(sed -n 's/^HEIGHT=//p' <<<"$geometry")
    xdotool mousemove --window "$menu" "$((width / 2))" "$((height * (2 * item + 1) / (2 * count)))" click 1
    poll_until "$patience" menu_gone || fail_test "the list of $box stayed open after a click on it"
}

# unchanged REFERENCE RESULT NAME...: fails unless each area NAME shows in RESULT what it showed in REFERENCE.
unchanged() {
    local reference=$1 result=$2 moved
    shift 2
    moved=$(shots same "$scratch/$reference.ppm" "$scratch/$result.ppm" "$scratch/layout.txt" "$ox" "$oy" "$@") ||
        fail_test "the $moved changed between $artefacts/$reference.png and $artefacts/$result.png"
}

# restored REFERENCE NAME...: succeeds once a new screenshot shows each area NAME as REFERENCE did.
restored() {
    local reference=$1
    shift
    look restored &&
        shots same "$scratch/$reference.ppm" "$scratch/restored.ppm" "$scratch/layout.txt" "$ox" "$oy" "$@" >/dev/null
}

click generate start grid after-generate
click buildSong after-generate grid after-build-song

# The closed SONG DURATION box shows the genre's average song length, so choosing another genre changes what it
# reads.
choose genre 1 7
await_change "choosing Trap" after-build-song songDuration after-trap

# Choosing the length that is already chosen builds no song. The choice reaches the window in messages posted as its
# list closes, which the program handles before a click made after that; a new song would reach the grid at the
# next timer tick, and the tick that renames the preview button takes up a new song before it renames the button.
# So once the controls under the list are painted again, the button renamed and the window settled, the grid shows
# whatever the choice did.
choose songDuration 0 7
poll_until "$patience" restored after-trap buildSong preview ||
    fail_test "the controls under the list of songDuration were not painted again as they were"
click preview after-trap preview after-preview
unchanged after-trap after-preview grid buildSong

# MUTATE keeps the kicks while LOCK KICK is on, and names the pattern it made after the one it changed, with a word
# added. A regeneration of the pattern would name it after the genre and the section and make new kicks.
click lockKick after-preview lockKick after-lock
click mutate after-lock grid after-mutate

# Nothing replaces the mutated pattern later. A regeneration would follow a knob change once it has rested for
# 100 ms, at the first timer tick after that, and before that tick renames the preview button. The program's clock
# cannot be set from here, but the mutation happened before it was seen: clicking 300 ms after that makes the tick
# that renames the button come later than any such regeneration, on a loaded machine later still.
sleep 0.3
click preview after-mutate preview after-stop
unchanged after-lock after-stop gridKicks
shots extended "$scratch/after-lock.ppm" "$scratch/after-stop.ppm" "$scratch/layout.txt" "$ox" "$oy" gridTitle ||
    fail_test "the pattern's name after MUTATE does not read as the name before it with more added" \
        "(see $artefacts/after-lock.png and $artefacts/after-stop.png)"

kill -0 "$program_pid" 2>/dev/null || fail_test "the program is no longer running after the clicks"

program_close "$close_request"
echo "closed cleanly"

# The program saves its state when it quits and restores it when it starts. Started again with the same settings
# folder, it shows the mutated pattern it quit with, name and hits, and LOCK KICK still on; one generated again
# from the saved settings would be a Verse of the genre's name.
program_launch "$program"
window=$program_window
poll_until "$patience" started || fail_test "started again, the program did not paint its window and status line"
if ! poll_until "$patience" restored after-stop grid lockKick; then
    keep restored || true
    fail_test "started again, the program does not show the grid and the kick lock it quit with" \
        "(see $artefacts/after-stop.png and $artefacts/restored.png)"
fi
keep restored
echo "started again: the same grid and kick lock"

program_close "$close_request"
echo "closed cleanly"
