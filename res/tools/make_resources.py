#!/usr/bin/env python3
"""Generates the collector's bitmaps, toolbar icons and sounds.

Everything under res/bitmaps, res/icons and res/sounds comes from this script and is
committed, so a build never has to run it. It uses only the Python standard library and
no randomness from the system: running it twice gives byte-identical files.

    python3 res/tools/make_resources.py            # writes next to this script's parent
    python3 res/tools/make_resources.py OUT_DIR    # writes into OUT_DIR/{bitmaps,icons,sounds}
"""

import math
import os
import struct
import sys
import wave
import zlib

BLACK = (0, 0, 0)
WHITE = (255, 255, 255)
TEAL = (0, 128, 128)
RED = (192, 0, 0)
GREEN = (0, 192, 0)
BLUE = (0, 0, 192)

# The classic 16-colour palette: the 4-bit target bitmap uses it, so the AND with the
# picture behind it works on exact black, teal and white.
VGA16 = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]

# 5 x 7 pixel font for the artwork's lettering.
FONT = {
    'A': [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    'B': ["####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."],
    'C': [".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."],
    'D': ["####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."],
    'E': ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    'F': ["#####", "#....", "#....", "####.", "#....", "#....", "#...."],
    'G': [".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"],
    'H': ["#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    'I': [".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."],
    'J': ["..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."],
    'K': ["#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"],
    'L': ["#....", "#....", "#....", "#....", "#....", "#....", "#####"],
    'M': ["#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"],
    'N': ["#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"],
    'O': [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    'P': ["####.", "#...#", "#...#", "####.", "#....", "#....", "#...."],
    'Q': [".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"],
    'R': ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
    'S': [".####", "#....", "#....", ".###.", "....#", "....#", "####."],
    'T': ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    'U': ["#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    'V': ["#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."],
    'W': ["#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."],
    'X': ["#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"],
    'Y': ["#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."],
    'Z': ["#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"],
    '0': [".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."],
    '1': ["..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."],
    '2': [".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"],
    '3': ["####.", "....#", "....#", ".###.", "....#", "....#", "####."],
    '4': ["...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."],
    '5': ["#####", "#....", "####.", "....#", "....#", "#...#", ".###."],
    '6': ["..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."],
    '7': ["#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."],
    '8': [".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."],
    '9': [".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."],
    'a': [".....", ".....", ".###.", "....#", ".####", "#...#", ".####"],
    'c': [".....", ".....", ".###.", "#....", "#....", "#...#", ".###."],
    'e': [".....", ".....", ".###.", "#...#", "#####", "#....", ".###."],
    'l': [".##..", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."],
    'n': [".....", ".....", "#.##.", "##..#", "#...#", "#...#", "#...#"],
    'o': [".....", ".....", ".###.", "#...#", "#...#", "#...#", ".###."],
    'r': [".....", ".....", "#.##.", "##..#", "#....", "#....", "#...."],
    't': [".#...", ".#...", "###..", ".#...", ".#...", ".#..#", "..##."],
    '.': [".....", ".....", ".....", ".....", ".....", ".##..", ".##.."],
    '/': [".....", "....#", "...#.", "..#..", ".#...", "#....", "....."],
    '+': [".....", "..#..", "..#..", "#####", "..#..", "..#..", "....."],
    '-': [".....", ".....", ".....", "#####", ".....", ".....", "....."],
    ' ': ["....."] * 7,
}


class Canvas:
    """A plain RGB(A) pixel grid with the few integer drawing operations the artwork needs.
    Rectangles are left, top, right, bottom with right and bottom exclusive."""

    def __init__(self, width, height, fill):
        self.width = width
        self.height = height
        self.px = [[fill] * width for _ in range(height)]

    def set(self, x, y, c):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.px[y][x] = c

    def fill(self, left, top, right, bottom, c):
        for y in range(max(top, 0), min(bottom, self.height)):
            for x in range(max(left, 0), min(right, self.width)):
                self.px[y][x] = c

    def frame(self, left, top, right, bottom, c, thickness=1):
        for t in range(thickness):
            self.fill(left + t, top + t, right - t, top + t + 1, c)
            self.fill(left + t, bottom - t - 1, right - t, bottom - t, c)
            self.fill(left + t, top + t, left + t + 1, bottom - t, c)
            self.fill(right - t - 1, top + t, right - t, bottom - t, c)

    def line(self, x0, y0, x1, y1, c, dash=0):
        dx, dy = abs(x1 - x0), -abs(y1 - y0)
        sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
        err, n = dx + dy, 0
        while True:
            if not dash or (n // dash) % 2 == 0:
                self.set(x0, y0, c)
            n += 1
            if x0 == x1 and y0 == y1:
                return
            e2 = 2 * err
            if e2 >= dy:
                err += dy
                x0 += sx
            if e2 <= dx:
                err += dx
                y0 += sy

    def disc(self, cx, cy, r_out, c, r_in=-1.0):
        """Pixels whose centre lies at a distance d from (cx, cy) with r_in <= d < r_out."""
        for y in range(int(cy - r_out) - 1, int(cy + r_out) + 2):
            for x in range(int(cx - r_out) - 1, int(cx + r_out) + 2):
                d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
                if r_in <= d < r_out:
                    self.set(x, y, c)

    def text(self, x, y, s, c, scale=1):
        for ch in s:
            glyph = FONT[ch]
            for gy, row in enumerate(glyph):
                for gx, bit in enumerate(row):
                    if bit == '#':
                        self.fill(x + gx * scale, y + gy * scale,
                                  x + (gx + 1) * scale, y + (gy + 1) * scale, c)
            x += 6 * scale

    @staticmethod
    def text_width(s, scale=1):
        return len(s) * 6 * scale - scale


# ---------------------------------------------------------------- file writers

def write_bmp(path, canvas, bits, palette=None):
    """Bottom-up uncompressed BMP (BITMAPINFOHEADER) at 4, 8 or 24 bits per pixel."""
    w, h = canvas.width, canvas.height
    if bits == 24:
        palette = []
    elif palette is None:
        palette = sorted({c for row in canvas.px for c in row})
    if bits != 24:
        palette = list(palette) + [(0, 0, 0)] * ((1 << bits) - len(palette))
        assert len(palette) == 1 << bits, f"{path}: too many colours for {bits} bits"
        index = {c: i for i, c in enumerate(palette)}
    stride = (w * bits + 31) // 32 * 4
    rows = []
    for y in range(h - 1, -1, -1):
        row = canvas.px[y]
        if bits == 24:
            data = b"".join(struct.pack("BBB", b, g, r) for (r, g, b) in row)
        elif bits == 8:
            data = bytes(index[c] for c in row)
        else:
            nib = [index[c] for c in row] + [0] * (w % 2)
            data = bytes((nib[i] << 4) | nib[i + 1] for i in range(0, len(nib), 2))
        rows.append(data + b"\0" * (stride - len(data)))
    pixels = b"".join(rows)
    pal = b"".join(struct.pack("BBBB", b, g, r, 0) for (r, g, b) in palette)
    offset = 14 + 40 + len(pal)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, bits, 0, len(pixels), 3780, 3780,
                       len(palette), 0)
    with open(path, "wb") as f:
        f.write(header + info + pal + pixels)


def write_png(path, canvas):
    """8-bit RGBA PNG; canvas pixels are (r, g, b, a)."""
    raw = b"".join(b"\0" + b"".join(struct.pack("BBBB", *c) for c in row) for row in canvas.px)

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    ihdr = struct.pack(">IIBBBBB", canvas.width, canvas.height, 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) +
                chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def write_wav(path, rate, samples):
    """16-bit mono PCM; samples are floats in -1..1."""
    frames = b"".join(struct.pack("<h", int(max(-1.0, min(1.0, s)) * 32000)) for s in samples)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(frames)


# ---------------------------------------------------------------- bitmaps

def target_132():
    """Centre target: teal ring, white (transparent under AND) elsewhere, black arrows."""
    c = Canvas(32, 32, WHITE)
    c.disc(16, 16, 13, TEAL, r_in=7)
    for step in range(4):
        # An arrow pointing down at the centre from the top edge, turned by step x 90 deg.
        pts = [(x, y) for y in range(1, 6) for x in (15, 16)]
        for i, half in enumerate((4, 3, 2, 1)):
            pts += [(x, 6 + i) for x in range(16 - half, 16 + half)]
        for (x, y) in pts:
            for _ in range(step):
                x, y = 31 - y, x
            c.set(x, y, BLACK)
    return c


def panel(width, height):
    """Panel background: teal face, black border, teal margin, sunken 2-pixel bevel."""
    c = Canvas(width, height, TEAL)
    c.frame(0, 0, width, height, BLACK)
    for d in (2, 3):
        c.fill(d, height - 1 - d, width - d, height - d, WHITE)   # bottom
        c.fill(width - 1 - d, d, width - d, height - d, WHITE)    # right
        c.fill(d, d, width - 1 - d, d + 1, BLACK)                 # top
        c.fill(d, d, d + 1, height - 1 - d, BLACK)                # left
    return c


def start_picture_138():
    """Title picture: product name, a floor plan under survey, the band line."""
    w, h = 240, 265
    c = Canvas(w, h, BLACK)
    for y in range(h):  # night-blue gradient
        t = y / (h - 1)
        col = (int(12 + 20 * t), int(28 + 40 * t), int(60 + 60 * t))
        c.fill(0, y, w, y + 1, col)

    # The top 15 rows sit under the start view's banner.
    name = "VellacornCollector"
    x = (w - Canvas.text_width(name, 2)) // 2
    c.text(x + 1, 25, name, (0, 64, 64), 2)
    c.text(x, 24, name, WHITE, 2)
    sub = "RF SITE SURVEY"
    c.text((w - Canvas.text_width(sub)) // 2, 46, sub, (120, 220, 220))
    c.fill(20, 58, 220, 59, TEAL)

    # Floor plan on paper with a faint grid.
    left, top, right, bottom = 16, 68, 224, 218
    c.fill(left + 3, top + 3, right + 3, bottom + 3, (6, 14, 30))  # shadow
    c.fill(left, top, right, bottom, (240, 238, 226))
    for gx in range(left + 8, right, 8):
        c.fill(gx, top, gx + 1, bottom, (210, 222, 236))
    for gy in range(top + 8, bottom, 8):
        c.fill(left, gy, right, gy + 1, (210, 222, 236))
    wall = (40, 40, 48)
    c.frame(left + 6, top + 6, right - 6, bottom - 6, wall, 3)
    c.fill(left + 6, top + 70, left + 80, top + 73, wall)            # room walls
    c.fill(left + 77, top + 6, left + 80, top + 45, wall)
    c.fill(left + 77, top + 58, left + 80, bottom - 6, wall)
    c.fill(left + 130, top + 6, left + 133, top + 90, wall)
    c.fill(left + 130, top + 90, right - 40, top + 93, wall)
    c.fill(left + 100, top + 70, left + 130, top + 73, wall)
    c.fill(left + 60, top + 67, left + 72, top + 76, (240, 238, 226))  # doorways
    c.fill(left + 130, top + 30, left + 133, top + 42, (240, 238, 226))
    c.fill(left + 6, top + 100, left + 9, top + 112, (240, 238, 226))

    # A survey walk: dashed path, then markers in the level colours.
    points = [(40, 100, WHITE), (66, 122, BLUE), (60, 168, GREEN), (112, 186, GREEN),
              (118, 132, BLUE), (170, 118, RED), (196, 176, BLACK), (156, 196, RED)]
    for (x0, y0, _), (x1, y1, _) in zip(points, points[1:]):
        c.line(x0, y0, x1, y1, BLACK, dash=3)
    for (x, y, col) in points:
        c.disc(x, y, 7, BLACK)
        c.disc(x, y, 6, col)
    c.disc(118, 132, 12, TEAL, r_in=9)  # where the user stands

    band = "802.11 A/B/G  2.4 + 5 GHZ"
    c.text((w - Canvas.text_width(band)) // 2, 230, band, (190, 200, 220))
    tap = "TAP TO START"
    c.text((w - Canvas.text_width(tap)) // 2, 246, tap, (255, 220, 90))
    return c


# ---------------------------------------------------------------- toolbar icons

CLEAR = (0, 0, 0, 0)


def rgba(c):
    return c + (255,) if len(c) == 3 else c


def icon_open_projection():
    c = Canvas(16, 16, CLEAR)
    c.fill(1, 2, 15, 14, rgba((240, 238, 226)))
    c.frame(1, 2, 15, 14, rgba((40, 40, 48)))
    c.fill(7, 2, 8, 9, rgba((40, 40, 48)))
    c.fill(1, 8, 5, 9, rgba((40, 40, 48)))
    c.disc(11, 10, 3, rgba(RED))
    c.set(10, 9, rgba(WHITE))
    return c


def icon_open_data():
    c = Canvas(16, 16, CLEAR)
    page = rgba(WHITE)
    ink = rgba((40, 40, 48))
    c.fill(3, 1, 13, 15, page)
    c.frame(3, 1, 13, 15, ink)
    for i in range(3):  # folded corner
        c.fill(10 + i, 1, 13, 2 + i, CLEAR)
    c.line(10, 1, 12, 3, ink)
    for y in (5, 7, 9, 11):
        c.fill(5, y, 11, y + 1, rgba(TEAL))
    c.fill(5, 12, 8, 13, rgba(BLUE))
    return c


def icon_scan_list():
    c = Canvas(16, 16, CLEAR)
    for i, y in enumerate((1, 6, 11)):
        c.fill(1, y, 6, y + 4, rgba(WHITE))
        c.frame(1, y, 6, y + 4, rgba(BLACK))
        if i != 1:
            c.fill(2, y + 1, 5, y + 3, rgba(GREEN))
        c.fill(8, y + 1, 15, y + 2, rgba(TEAL))
    return c


def icon_zoom(plus):
    c = Canvas(16, 16, CLEAR)
    c.disc(6.5, 6.5, 5.5, rgba((220, 240, 250)))
    c.disc(6.5, 6.5, 5.5, rgba(BLACK), r_in=4.5)
    for t in range(3):
        c.line(10 + t, 11 + t, 11 + t, 10 + t, rgba((90, 60, 30)))
        c.line(11 + t, 11 + t, 12 + t, 12 + t, rgba((90, 60, 30)))
    c.fill(4, 6, 9, 7, rgba(BLACK))
    if plus:
        c.fill(6, 4, 7, 9, rgba(BLACK))
    return c


def icon_camera():
    c = Canvas(16, 16, CLEAR)
    body = rgba((64, 64, 72))
    c.fill(4, 2, 9, 4, body)
    c.fill(1, 4, 15, 14, body)
    c.frame(1, 4, 15, 14, rgba(BLACK))
    c.disc(8, 9, 4, rgba(BLACK))
    c.disc(8, 9, 3, rgba((90, 140, 200)))
    c.set(7, 8, rgba(WHITE))
    c.fill(11, 5, 14, 6, rgba((255, 220, 90)))
    return c


def icon_about():
    c = Canvas(16, 16, CLEAR)
    c.disc(8, 8, 7.5, rgba(BLUE))
    c.fill(7, 3, 9, 5, rgba(WHITE))
    c.fill(7, 6, 9, 12, rgba(WHITE))
    c.fill(6, 6, 7, 7, rgba(WHITE))
    c.fill(6, 11, 10, 12, rgba(WHITE))
    return c


# ---------------------------------------------------------------- sounds

class Noise:
    """Deterministic white noise (a 32-bit xorshift), so regenerated files are identical."""

    def __init__(self, seed):
        self.state = seed

    def next(self):
        s = self.state
        s ^= (s << 13) & 0xFFFFFFFF
        s ^= s >> 17
        s ^= (s << 5) & 0xFFFFFFFF
        self.state = s
        return s / 0x7FFFFFFF - 1.0


def camera_click(rate=22050):
    """Two short noise bursts with a low body, like a focal-plane shutter."""
    noise = Noise(0x1234567)
    out = [0.0] * int(rate * 0.2)
    for start, gain in ((0.0, 0.9), (0.085, 0.7)):
        s0 = int(start * rate)
        for i in range(int(0.05 * rate)):
            t = i / rate
            env = math.exp(-t * 140)
            body = math.sin(2 * math.pi * 180 * t) * math.exp(-t * 60)
            out[s0 + i] += gain * (0.7 * noise.next() * env + 0.4 * body)
    return out


def red_alert(rate=11025):
    """Two rising whoops of a square-ish tone."""
    out = []
    whoop = 0.42
    for _ in range(2):
        phase = 0.0
        n = int(whoop * rate)
        for i in range(n):
            t = i / n
            freq = 420 + 900 * t
            phase += 2 * math.pi * freq / rate
            tone = math.sin(phase) + 0.3 * math.sin(3 * phase) + 0.15 * math.sin(5 * phase)
            env = min(1.0, i / 80, (n - i) / 80)
            out.append(0.55 * tone * env)
        out += [0.0] * int(0.06 * rate)
    return out


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(
        os.path.abspath(__file__)))
    for sub in ("bitmaps", "icons", "sounds"):
        os.makedirs(os.path.join(root, sub), exist_ok=True)

    write_bmp(os.path.join(root, "bitmaps", "132.bmp"), target_132(), 4, VGA16)
    write_bmp(os.path.join(root, "bitmaps", "138.bmp"), start_picture_138(), 24)
    write_bmp(os.path.join(root, "bitmaps", "139.bmp"), panel(228, 50), 8)
    write_bmp(os.path.join(root, "bitmaps", "143.bmp"), panel(228, 40), 8)

    icons = {
        32771: icon_open_projection(), 32772: icon_open_data(), 32778: icon_scan_list(),
        32773: icon_zoom(True), 32774: icon_zoom(False), 32775: icon_camera(),
        57664: icon_about(),
    }
    for cmd, canvas in icons.items():
        write_png(os.path.join(root, "icons", f"{cmd}.png"), canvas)

    write_wav(os.path.join(root, "sounds", "CAMERA.wav"), 22050, camera_click())
    write_wav(os.path.join(root, "sounds", "REDALERT.wav"), 11025, red_alert())


if __name__ == "__main__":
    main()
