#!/usr/bin/env bash
# Starts the standalone program on an X display, takes a screenshot of its window as a user would see it, and
# checks the plug-in window inside it: a client area of 1120 x 840 with the background colour and the maker
# badge's orange at its place.
# Usage: standalone_screenshot.sh <standalone executable> <screenshot file to write>
set -euo pipefail

program=$1
screenshot=$2

if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1920x1200x24" "$0" "$@"
fi

# A home of its own keeps the wrapper's settings file out of the user's configuration.
scratch=$(mktemp -d)
pid=""
cleanup() {
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
        kill -9 "$pid" 2>/dev/null || true
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT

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

cat >"$scratch/check.py" <<'EOF'
import sys

with open(sys.argv[1], "rb") as f:
    data = f.read()

# Binary PPM: magic, width, height, maximum value, then RGB bytes.
fields = []
pos = 0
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
pos += 1
assert fields[0] == b"P6" and fields[3] == b"255", fields
width, height = int(fields[1]), int(fields[2])

def pixel(x, y):
    i = pos + 3 * (y * width + x)
    return data[i], data[i + 1], data[i + 2]

background = (0x11, 0x13, 0x18)
accent = (0xFF, 0x9D, 0x42)

# The wrapper's title bar and border surround the plug-in window: its top left corner is the first background
# pixel, scanning down the diagonal band near the window's top left.
origin = None
for y in range(min(height, 120)):
    for x in range(min(width, 40)):
        if pixel(x, y) == background:
            origin = (x, y)
            break
    if origin:
        break

failures = []
if origin is None:
    failures.append("no pixel of the background colour near the top left of the window")
else:
    ox, oy = origin
    client_width = width - 2 * ox
    client_height = height - oy - ox
    print(f"window {width} x {height}, plug-in window at {ox}, {oy}, {client_width} x {client_height}")
    if (client_width, client_height) != (1120, 840):
        failures.append(f"client area is {client_width} x {client_height}, expected 1120 x 840")

    checks = [
        ("background", 10, 10, background),
        ("background", 10, 600, background),
        ("maker badge", 22, 35, accent),
        ("maker badge", 75, 57, accent),
        ("maker badge outline", 20, 45, (0xFF, 0xB0, 0x67)),
        ("left of the maker badge", 18, 45, background),
        ("control panel", 25, 200, (0x1B, 0x1F, 0x27)),
        ("header rule", 500, 72, (0x34, 0x3B, 0x48)),
    ]
    for name, x, y, expected in checks:
        if ox + x >= width or oy + y >= height:
            failures.append(f"{name} at {x}, {y} lies outside the screenshot")
            continue
        got = pixel(ox + x, oy + y)
        if got != expected:
            failures.append(f"{name} at {x}, {y}: got #{bytes(got).hex()}, expected #{bytes(expected).hex()}")

for f in failures:
    print(f, file=sys.stderr)
sys.exit(1 if failures else 0)
EOF

# The first paint may take a moment to reach the screen: look again for a few seconds before giving up.
mkdir -p "$(dirname "$screenshot")"
passed=false
for attempt in $(seq 1 10); do
    sleep 0.5
    import -window "$window" "$screenshot"
    convert "$screenshot" "$scratch/shot.ppm"
    if python3 "$scratch/check.py" "$scratch/shot.ppm" >"$scratch/check.txt" 2>&1; then
        passed=true
        break
    fi
done

kill -TERM "$pid" 2>/dev/null || true
for _ in $(seq 1 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done

cat "$scratch/check.txt"
if [ "$passed" != true ]; then
    echo "screenshot $screenshot failed its checks after $attempt attempts" >&2
    exit 1
fi
echo "screenshot checked: $screenshot"
