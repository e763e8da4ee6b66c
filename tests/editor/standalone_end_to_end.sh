#!/usr/bin/env bash
# Uses the standalone program as a person would: on an X display it clicks "GENERATE GROOVE", the build-song
# button and "PLAY PREVIEW" where the window shows them, takes a screenshot after each click, and checks that the
# pattern grid changed after each generation and the preview button after its click; then it checks that the
# program still runs and closes it the way a window manager's close button does.
# Usage: standalone_end_to_end.sh <standalone executable> <send-close-request helper> <layout printer>
#                                 <folder for the screenshots>
set -euo pipefail

program=$1
close_request=$2
layout_printer=$3
artefacts=$4

# A home of its own keeps the wrapper's settings file out of the user's configuration.
scratch=$(mktemp -d)
pid=""
holder=""
server=""
cleanup() {
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
        kill -9 "$pid" 2>/dev/null || true
    fi
    if [ -n "$holder" ]; then
        kill "$holder" 2>/dev/null || true
    fi
    if [ -n "$server" ]; then
        kill "$server" 2>/dev/null || true
        wait "$server" 2>/dev/null || true
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT

# A display of its own, whatever DISPLAY says: the mouse and the screen are shared by everything on a display, and
# other tests may have windows on the one given. The server picks a free number and writes it once it is ready.
Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>"$scratch/display" 2>"$scratch/xvfb.txt" &
server=$!
for _ in $(seq 1 100); do
    [ -s "$scratch/display" ] && break
    sleep 0.1
done
[ -s "$scratch/display" ] || { cat "$scratch/xvfb.txt" >&2; echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$scratch/display")"

fail() {
    echo "$*" >&2
    if [ -f "$scratch/output.txt" ]; then
        cat "$scratch/output.txt" >&2
    fi
    exit 1
}

# Stands in for the window manager's part of the close protocol (see the helper).
coproc HOLDER { exec "$close_request" --hold; }
holder=$HOLDER_PID
read -r ready <&"${HOLDER[0]}"
[ "$ready" = "ready" ]

HOME="$scratch" "$program" >"$scratch/output.txt" 2>&1 &
pid=$!

window=""
for _ in $(seq 1 300); do
    window=$(xdotool search --all --onlyvisible --pid "$pid" --name '^Pulsewright$' 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    kill -0 "$pid" 2>/dev/null || fail "the program ended before showing its window"
    sleep 0.1
done
[ -n "$window" ] || fail "no window named Pulsewright appeared within 30 seconds"

mkdir -p "$artefacts"
"$layout_printer" >"$scratch/layout.txt"

# Reads screenshots (binary PPM) and answers questions about the plug-in window inside them.
cat >"$scratch/shots.py" <<'EOF'
import sys

BACKGROUND = (0x11, 0x13, 0x18)


def load(path):
    with open(path, "rb") as f:
        data = f.read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    assert fields[0] == b"P6" and fields[3] == b"255", fields
    return int(fields[1]), int(fields[2]), data[pos + 1:]


def pixel(shot, x, y):
    width, _, rgb = shot
    i = 3 * (y * width + x)
    return tuple(rgb[i:i + 3])


def origin(shot):
    """The plug-in window's top left corner inside the wrapper's window: its first background pixel."""
    width, height, _ = shot
    for y in range(min(height, 120)):
        for x in range(min(width, 40)):
            if pixel(shot, x, y) == BACKGROUND:
                return x, y
    return None


def region(shot, ox, oy, rect):
    x, y, w, h = rect
    width, _, rgb = shot
    return b"".join(rgb[3 * ((oy + row) * width + ox + x):3 * ((oy + row) * width + ox + x + w)]
                    for row in range(y, y + h))


def layout(path):
    rects = {}
    with open(path) as f:
        for line in f:
            name, *numbers = line.split()
            rects[name] = tuple(int(n) for n in numbers)
    return rects


command = sys.argv[1]
if command == "origin":
    # Prints the corner, or fails while the window has not been painted yet.
    o = origin(load(sys.argv[2]))
    if o is None:
        sys.exit(1)
    print(*o)
elif command == "changed":
    # changed <before> <after> <layout file> <name> <ox> <oy>: exit 0 when that area differs.
    before, after = load(sys.argv[2]), load(sys.argv[3])
    rect = layout(sys.argv[4])[sys.argv[5]]
    ox, oy = int(sys.argv[6]), int(sys.argv[7])
    sys.exit(0 if region(before, ox, oy, rect) != region(after, ox, oy, rect) else 1)
elif command == "centre":
    x, y, w, h = layout(sys.argv[2])[sys.argv[3]]
    print(int(sys.argv[4]) + x + w // 2, int(sys.argv[5]) + y + h // 2)
EOF

shoot() {
    timeout 20 import -window "$window" -depth 8 "ppm:$scratch/$1.ppm"
}

# The first paint may take a moment to reach the screen.
origin=""
for _ in $(seq 1 50); do
    sleep 0.2
    shoot start
    if origin=$(python3 "$scratch/shots.py" origin "$scratch/start.ppm"); then
        break
    fi
done
[ -n "$origin" ] || fail "the plug-in window was never painted"
read -r ox oy <<<"$origin"
echo "plug-in window at $ox, $oy inside window $window"
# Let the first timer ticks write the status line and the button texts before the reference screenshot.
sleep 0.5
shoot start

# click <layout name> <reference screenshot> <area to watch> <screenshot to write>
# Clicks the middle of a control and waits up to five seconds for the watched area to change.
click() {
    local name=$1 reference=$2 watched=$3 result=$4
    read -r x y <<<"$(python3 "$scratch/shots.py" centre "$scratch/layout.txt" "$name" "$ox" "$oy")"
    xdotool mousemove --window "$window" "$x" "$y" click 1
    for _ in $(seq 1 50); do
        sleep 0.1
        shoot "$result"
        if python3 "$scratch/shots.py" changed "$scratch/$reference.ppm" "$scratch/$result.ppm" \
            "$scratch/layout.txt" "$watched" "$ox" "$oy"; then
            # Let the paint finish before the screenshot is kept.
            sleep 0.3
            shoot "$result"
            timeout 20 import -window "$window" "$artefacts/$result.png"
            echo "$name: $watched changed"
            return 0
        fi
    done
    timeout 20 import -window "$window" "$artefacts/$result.png" || true
    fail "after clicking $name the $watched did not change (see $artefacts/$result.png)"
}

timeout 20 import -window "$window" "$artefacts/start.png"
click generate start grid after-generate
click buildSong after-generate grid after-build-song
click preview after-build-song preview after-preview

kill -0 "$pid" 2>/dev/null || fail "the program is no longer running after the clicks"

"$close_request" "$window"

for _ in $(seq 1 100); do
    if ! kill -0 "$pid" 2>/dev/null; then
        status=0
        wait "$pid" || status=$?
        pid=""
        [ "$status" -eq 0 ] || fail "the program exited with status $status"
        echo "closed cleanly"
        exit 0
    fi
    sleep 0.1
done

fail "the program did not exit within 10 seconds of the close request"
