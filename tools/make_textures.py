#!/usr/bin/env python3
"""Terrain textures written as PNG files with the standard library alone.

As a module: `write_png(path, width, height, pixels)` writes an 8-bit RGBA (or RGB) PNG from rows of
pixel tuples, top row first; `grass`, `rock`, `sand` and `checker` make deterministic texture images.

As a script: `python3 tools/make_textures.py OUTPUT_FOLDER [--size N]` writes grass.png, rock.png,
sand.png and checker.png (N x N texels, 64 by default) into the folder.
"""
import argparse
import os
import random
import struct
import zlib

__all__ = ["write_png", "grass", "rock", "sand", "checker", "TEXTURES"]


def _chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def write_png(path, width, height, pixels, alpha=True):
    """Writes `pixels` (height rows of width tuples (r, g, b[, a]), 0-255, top row first) as a PNG.

    With alpha=False the file is 24-bit RGB and only the first three channels are written.
    """
    if width <= 0 or height <= 0:
        raise ValueError("a PNG needs a positive width and height")
    if len(pixels) != height or any(len(row) != width for row in pixels):
        raise ValueError("pixels must hold %d rows of %d pixels" % (height, width))
    channels = 4 if alpha else 3
    raw = bytearray()
    for row in pixels:
        raw.append(0)  # filter type 0: the row as it is
        for pixel in row:
            if alpha:
                raw.extend((pixel[0], pixel[1], pixel[2], pixel[3] if len(pixel) > 3 else 255))
            else:
                raw.extend(pixel[:3])
    header = struct.pack(">IIBBBBB", width, height, 8, 6 if channels == 4 else 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(_chunk(b"IHDR", header))
        f.write(_chunk(b"IDAT", zlib.compress(bytes(raw), 9)))
        f.write(_chunk(b"IEND", b""))


def _clamp(v):
    return max(0, min(255, int(v)))


def _noise(size, seed, base, spread, blobs=0):
    """Mottled texture around `base`: smoothed noise plus soft blobs, wrapping at the edges so it tiles."""
    rng = random.Random(seed)
    white = [[rng.uniform(-1.0, 1.0) for _ in range(size)] for _ in range(size)]
    # A 3 x 3 box blur (wrapping) turns the speckles into grain.
    shade = [[sum(white[(y + dy) % size][(x + dx) % size] for dy in (-1, 0, 1) for dx in (-1, 0, 1)) / 4.0
              for x in range(size)] for y in range(size)]
    for _ in range(blobs):
        cx, cy, r, s = rng.randrange(size), rng.randrange(size), rng.uniform(size / 10, size / 4), rng.uniform(-1, 1)
        for y in range(size):
            for x in range(size):
                dx = min(abs(x - cx), size - abs(x - cx))
                dy = min(abs(y - cy), size - abs(y - cy))
                d2 = (dx * dx + dy * dy) / (r * r)
                if d2 < 1.0:
                    shade[y][x] += s * (1.0 - d2)
    return [[tuple(_clamp(c + spread * shade[y][x]) for c in base) + (255,) for x in range(size)]
            for y in range(size)]


def grass(size=64):
    return _noise(size, 1, (70, 140, 50), 28, blobs=6)


def rock(size=64):
    return _noise(size, 2, (128, 122, 115), 40, blobs=10)


def sand(size=64):
    return _noise(size, 3, (205, 185, 130), 18, blobs=3)


def checker(size=64, squares=4, dark=(40, 40, 40), light=(220, 220, 220)):
    step = max(1, size // squares)
    return [[(light if ((x // step) + (y // step)) % 2 else dark) + (255,) for x in range(size)]
            for y in range(size)]


TEXTURES = {"grass": grass, "rock": rock, "sand": sand, "checker": checker}


def _positive(text):
    value = int(text)
    if value <= 0:
        raise argparse.ArgumentTypeError("must be a positive number of texels, not %s" % text)
    return value


def main():
    parser = argparse.ArgumentParser(description="Writes the terrain textures as PNG files.")
    parser.add_argument("folder", help="output folder (created when missing)")
    parser.add_argument("--size", type=_positive, default=64, help="texels per side (default 64)")
    args = parser.parse_args()
    os.makedirs(args.folder, exist_ok=True)
    for name, make in TEXTURES.items():
        path = os.path.join(args.folder, name + ".png")
        write_png(path, args.size, args.size, make(args.size))
        print(path)


if __name__ == "__main__":
    main()
