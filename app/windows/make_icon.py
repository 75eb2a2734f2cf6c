#!/usr/bin/env python3
"""Draws trelvane.ico: the gate of an H-pattern shifter with the knob in third gear.

    python3 app/windows/make_icon.py app/windows/trelvane.ico

Each size is drawn from the same shapes with 8 x 8 samples a pixel (4 x 4 at 256 px), in
32-bit colour with alpha. The sizes up to 64 px are stored as uncompressed bitmaps; the
256 px image, which Explorer shows in its large views, as PNG, as Windows stores it.
"""
import math
import struct
import sys
import zlib

SIZES = (16, 20, 24, 32, 40, 48, 64, 256)
PNG_FROM = 256

BACKGROUND = (0x1E, 0x2A, 0x38)
GATE = (0xD8, 0xDE, 0xE6)
KNOB = (0x00, 0xE0, 0x00)
KNOB_EDGE = (0x00, 0x60, 0x00)


def inside_rounded_square(x, y, radius):
    cx = min(max(x, radius), 1 - radius)
    cy = min(max(y, radius), 1 - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def on_segment(x, y, ax, ay, bx, by, half_width):
    """Within half_width of the segment from (ax, ay) to (bx, by): a slot with round ends."""
    dx, dy = bx - ax, by - ay
    t = ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)
    t = min(max(t, 0.0), 1.0)
    px, py = ax + t * dx, ay + t * dy
    return (x - px) ** 2 + (y - py) ** 2 <= half_width ** 2


# The gate: three slots across, joined through the middle; coordinates from 0 to 1.
SLOTS = (
    (0.27, 0.22, 0.27, 0.78),
    (0.50, 0.22, 0.50, 0.78),
    (0.73, 0.22, 0.73, 0.78),
    (0.27, 0.50, 0.73, 0.50),
)
KNOB_CENTRE = (0.50, 0.24)


def colour_at(x, y, size):
    """The colour and alpha of one sample."""
    if not inside_rounded_square(x, y, 0.2):
        return None
    # Thin shapes stay at least about a pixel and a half wide at the small sizes.
    slot = max(0.055, 0.75 / size)
    knob = max(0.14, 2.2 / size)
    kx, ky = KNOB_CENTRE
    distance = math.hypot(x - kx, y - ky)
    if distance <= knob:
        return KNOB_EDGE if distance > knob - max(0.03, 0.9 / size) else KNOB
    if any(on_segment(x, y, *s, slot) for s in SLOTS):
        return GATE
    return BACKGROUND


def draw(size):
    """Rows from the top, each pixel (b, g, r, a)."""
    samples = 8 if size < PNG_FROM else 4
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            total = [0, 0, 0]
            covered = 0
            for sy in range(samples):
                for sx in range(samples):
                    x = (px + (sx + 0.5) / samples) / size
                    y = (py + (sy + 0.5) / samples) / size
                    c = colour_at(x, y, size)
                    if c is not None:
                        covered += 1
                        for i in range(3):
                            total[i] += c[i]
            n = samples * samples
            if covered == 0:
                row.append((0, 0, 0, 0))
            else:
                r, g, b = (round(t / covered) for t in total)
                row.append((b, g, r, round(255 * covered / n)))
        rows.append(row)
    return rows


def png_chunk(kind, data):
    return (struct.pack(">I", len(data)) + kind + data +
            struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))


def png_bytes(rows):
    """An 8-bit RGBA PNG of the rows."""
    size = len(rows)
    raw = b"".join(b"\0" + bytes(c for (b, g, r, a) in row for c in (r, g, b, a)) for row in rows)
    return (b"\x89PNG\r\n\x1a\n" +
            png_chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            png_chunk(b"IDAT", zlib.compress(raw, 9)) +
            png_chunk(b"IEND", b""))


def image_bytes(size):
    rows = draw(size)
    if size >= PNG_FROM:
        return png_bytes(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes(c for p in row for c in p) for row in reversed(rows))
    mask_row = ((size + 31) // 32) * 4
    mask = bytes(mask_row * size)  # the alpha channel decides; the mask shows everything
    return header + pixels + mask


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "trelvane.ico"
    images = [image_bytes(s) for s in SIZES]
    data = struct.pack("<HHH", 0, 1, len(SIZES))
    offset = 6 + 16 * len(SIZES)
    for size, image in zip(SIZES, images):
        # A width or height of 256 is written as 0.
        data += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    data += b"".join(images)
    with open(out, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
