"""Reads screenshots of the standalone program's window (binary PPM) and answers questions about the plug-in window
inside them.

  origin <shot>                                 prints the plug-in window's corner; fails while it is not painted
  changed <before> <after> <layout> <ox> <oy> <name>...
                                                exit 0 when each named area of the layout changed between the shots
  same <before> <after> <layout> <ox> <oy> <name>...
                                                exit 0 when none did
                                                both print the first area that fails the test
  extended <before> <after> <layout> <ox> <oy> <name>
                                                exit 0 when the named area's left-aligned text in the second shot
                                                reads as the text of the first with more after it
  centres <layout> <ox> <oy>                    prints each area's name and middle in window coordinates
  written <shot> <layout> <name> <ox> <oy>      exit 0 when the named area holds text: light pixels on the dark theme
  check <shot>                                  checks the plug-in window's size, background and maker badge
"""
import sys

BACKGROUND = (0x11, 0x13, 0x18)
ACCENT = (0xFF, 0x9D, 0x42)


def load(path):
    """Magic, width, height, maximum value, then RGB bytes."""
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
    """The wrapper's title bar and border surround the plug-in window: its top left corner is the first background
    pixel, scanning down the diagonal band near the window's top left."""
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


# Text is drawn in light colours; every fill and glow of the dark theme under a text area stays below this level.
TEXT_LEVEL = 0x70
# A single character at the editor's smallest type size lights more pixels than this.
TEXT_PIXELS = 20


def light_pixels(rgb):
    return sum(1 for i in range(0, len(rgb), 3) if max(rgb[i:i + 3]) >= TEXT_LEVEL)


# Painting part of the window again may round a shape's edge a level or two differently; a change worth the name
# moves more pixels further than that.
CHANGE_LEVEL = 32
CHANGE_PIXELS = 20


def changed_pixels(before, after):
    return sum(1 for i in range(0, len(before), 3)
               if max(abs(a - b) for a, b in zip(before[i:i + 3], after[i:i + 3])) >= CHANGE_LEVEL)


def columns(rgb, width, first, last):
    """The pixels of columns first to last (excluded) of an area width pixels wide."""
    return b"".join(rgb[3 * (row * width + first):3 * (row * width + last)] for row in range(len(rgb) // (3 * width)))


def extended(before, after, width):
    """The text of `before` ends at its last column holding a light pixel; `after` must show the same up to there
    and text beyond it."""
    lit = [x for x in range(width) if light_pixels(columns(before, width, x, x + 1)) > 0]
    if not lit:
        return False
    end = min(lit[-1] + 2, width)
    return (changed_pixels(columns(before, width, 0, end), columns(after, width, 0, end)) < CHANGE_PIXELS and
            light_pixels(columns(after, width, end, width)) >= TEXT_PIXELS)


def layout(path):
    rects = {}
    with open(path) as f:
        for line in f:
            name, *numbers = line.split()
            rects[name] = tuple(int(n) for n in numbers)
    return rects


def check(shot):
    width, height, _ = shot
    o = origin(shot)
    if o is None:
        return ["no pixel of the background colour near the top left of the window"]

    failures = []
    ox, oy = o
    client_width = width - 2 * ox
    client_height = height - oy - ox
    print(f"window {width} x {height}, plug-in window at {ox}, {oy}, {client_width} x {client_height}")
    if (client_width, client_height) != (1120, 840):
        failures.append(f"client area is {client_width} x {client_height}, expected 1120 x 840")

    checks = [
        ("background", 10, 10, BACKGROUND),
        ("background", 10, 600, BACKGROUND),
        ("maker badge", 22, 35, ACCENT),
        ("maker badge", 75, 57, ACCENT),
        ("maker badge outline", 20, 45, (0xFF, 0xB0, 0x67)),
        ("left of the maker badge", 18, 45, BACKGROUND),
        ("control panel", 25, 200, (0x1B, 0x1F, 0x27)),
        ("header rule", 500, 72, (0x34, 0x3B, 0x48)),
    ]
    for name, x, y, expected in checks:
        if ox + x >= width or oy + y >= height:
            failures.append(f"{name} at {x}, {y} lies outside the screenshot")
            continue
        got = pixel(shot, ox + x, oy + y)
        if got != expected:
            failures.append(f"{name} at {x}, {y}: got #{bytes(got).hex()}, expected #{bytes(expected).hex()}")
    return failures


def main(argv):
    command = argv[1]
    if command == "origin":
        o = origin(load(argv[2]))
        if o is None:
            return 1
        print(*o)
    elif command in ("changed", "same"):
        before, after, rects = load(argv[2]), load(argv[3]), layout(argv[4])
        ox, oy = int(argv[5]), int(argv[6])
        for name in argv[7:]:
            rect = rects[name]
            moved = changed_pixels(region(before, ox, oy, rect), region(after, ox, oy, rect)) >= CHANGE_PIXELS
            if moved != (command == "changed"):
                print(name)
                return 1
    elif command == "extended":
        before, after, rect = load(argv[2]), load(argv[3]), layout(argv[4])[argv[7]]
        ox, oy = int(argv[5]), int(argv[6])
        return 0 if extended(region(before, ox, oy, rect), region(after, ox, oy, rect), rect[2]) else 1
    elif command == "written":
        rect = layout(argv[3])[argv[4]]
        return 0 if light_pixels(region(load(argv[2]), int(argv[5]), int(argv[6]), rect)) >= TEXT_PIXELS else 1
    elif command == "centres":
        for name, (x, y, w, h) in layout(argv[2]).items():
            print(name, int(argv[3]) + x + w // 2, int(argv[4]) + y + h // 2)
    elif command == "check":
        failures = check(load(argv[2]))
        for f in failures:
            print(f, file=sys.stderr)
        return 1 if failures else 0
    else:
        print(f"unknown command {command}", file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
