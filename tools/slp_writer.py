#!/usr/bin/env python3
"""Writes SLP sprite files from pixel grids (Python 3 standard library only).

A frame is a grid: a list of rows, each a list of cells. A cell is
  None          transparent (nothing drawn),
  an int 0-255  a palette index,
  player(b)     a player-colour pixel of byte b (decoded as the value b - 1),
  SHADOW        a shadow pixel.

encode_row() turns one row into its outline values and command bytes.
With style "compact" it picks the shortest commands; with style "mixed" it
cycles through every encoding that fits a run (short, next-byte and long
counts, one-pixel and outline skips, fills, lists) and puts commands that
draw nothing between the runs, so that a few grids exercise every command of
the format. frame_from_grid() and build_slp() put frames into a file.

expected_sheet() computes the sprite sheet a decoder must produce for a list
of grids (the frames packed into about ten rows), given the palette.

Command line: slp_writer.py demo OUT.slp  writes a small demo file.
"""
import argparse
import os
import struct
import sys

SHADOW = "shadow"
SHADOW_PIXEL = 0x64000000
EMPTY_ROW = 0x8000


def player(byte):
    if not 0 <= byte <= 255:
        raise ValueError("player-colour byte must be 0 to 255")
    return ("player", byte)


def is_player(cell):
    return isinstance(cell, tuple) and len(cell) == 2 and cell[0] == "player"


def _kind(cell):
    if cell is None:
        return "skip"
    if cell == SHADOW:
        return "shadow"
    if is_player(cell):
        return "player"
    if isinstance(cell, int) and 0 <= cell <= 255:
        return "color"
    raise ValueError("not a cell: %r" % (cell,))


def pixel_value(cell, palette):
    """32-bit value the decoder writes for a cell (R in the low byte)."""
    kind = _kind(cell)
    if kind == "skip":
        return 0
    if kind == "shadow":
        return SHADOW_PIXEL
    if kind == "player":
        return (cell[1] - 1) & 0xFFFFFFFF
    r, g, b, a = palette[cell]
    return r | (g << 8) | (b << 16) | (a << 24)


# Commands that draw and skip nothing, put between runs in the "mixed" style.
# Each is (bytes, note); the unsupported extended commands are kept apart
# because the decoder logs them.
NO_OP_COMMANDS = [
    bytes([0x00]),              # colour list of 0
    bytes([0x01, 0x00]),        # skip, count from the next byte: 0
    bytes([0x02, 0x00]),        # long colour list of 0
    bytes([0x03, 0x00]),        # long skip of 0
    bytes([0x06, 0x00]),        # player-colour list, count 0 from the next byte
    bytes([0x07, 0x00, 0x99]),  # fill, count 0: the index byte is still read
    bytes([0x0A, 0x00, 0x42]),  # player-colour fill, count 0: its byte is still read
    bytes([0x0B, 0x00]),        # shadow, count 0
    bytes([0x0E]), bytes([0x1E]), bytes([0x2E]), bytes([0x3E]),
    bytes([0xBE]), bytes([0xCE]), bytes([0xDE]), bytes([0xEE]), bytes([0xFE]),
]
UNSUPPORTED_COMMANDS = [bytes([0x8E]), bytes([0x9E]), bytes([0xAE])]
END_OF_ROW_COMMANDS = [bytes([(h << 4) | 0x0F]) for h in range(16)]


def _runs(cells):
    """Maximal runs of one kind: ("skip", n), ("shadow", n), ("color", [..]),
    ("player", [..])."""
    runs = []
    for cell in cells:
        kind = _kind(cell)
        value = cell if kind == "color" else (cell[1] if kind == "player" else None)
        if runs and runs[-1][0] == kind:
            if kind in ("skip", "shadow"):
                runs[-1][1] += 1
            else:
                runs[-1][1].append(value)
        else:
            runs.append([kind, 1 if kind in ("skip", "shadow") else [value]])
    return runs


def _split_repeats(values, min_repeat):
    """Splits a list of values into ("list", [..]) and ("fill", value, n)
    pieces, filling repeats of at least min_repeat."""
    pieces = []
    i = 0
    while i < len(values):
        j = i
        while j < len(values) and values[j] == values[i]:
            j += 1
        if j - i >= min_repeat:
            pieces.append(("fill", values[i], j - i))
        elif pieces and pieces[-1][0] == "list":
            pieces[-1][1].extend(values[i:j])
        else:
            pieces.append(("list", list(values[i:j])))
        i = j
    return pieces


class _Chooser:
    """Picks among encodings: the first (shortest) one, or each kind of
    command's encodings in turn."""

    def __init__(self, style):
        if style not in ("compact", "mixed"):
            raise ValueError("style must be 'compact' or 'mixed'")
        self.mixed = style == "mixed"
        self.turns = {}

    def pick(self, options, kind=""):
        if not self.mixed:
            return options[0]
        turn = self.turns.get(kind, 0) + 1
        self.turns[kind] = turn
        return options[turn % len(options)]

    def pick_encoding(self, options, kind):
        """Among (count, bytes) encodings of a run: the compact style takes
        the one that covers most with the fewest bytes, the mixed style takes
        turns."""
        if not self.mixed:
            return max(options, key=lambda o: (o[0], -len(o[1])))
        return self.pick(options, kind)


def _skip_bytes(n, choose):
    out = bytearray()
    while n > 0:
        options = []
        if n <= 63:
            options.append((n, bytes([(n << 2) | 0x01])))
        options.append((min(n, 255), bytes([0x01, min(n, 255)])))
        options.append((min(n, 4095), bytes([0x03 | ((min(n, 4095) >> 8) << 4), min(n, 4095) & 0xFF])))
        options.append((1, bytes([0x4E])))
        options.append((1, bytes([0x6E])))
        options.append((min(n, 255), bytes([0x5E, min(n, 255)])))
        options.append((min(n, 255), bytes([0x7E, min(n, 255)])))
        used, data = choose.pick_encoding(options, "skip")
        out += data
        n -= used
    return bytes(out)


def _color_list_bytes(values, choose):
    out = bytearray()
    while values:
        options = []
        if len(values) <= 63:
            options.append((len(values), bytes([len(values) << 2])))
        k = min(len(values), 4095)
        options.append((k, bytes([0x02 | ((k >> 8) << 4), k & 0xFF])))
        used, head = choose.pick_encoding(options, "colours")
        out += head + bytes(values[:used])
        values = values[used:]
    return bytes(out)


def _fill_bytes(command, operand, n, choose):
    """Fill-like commands (0x07 fill, 0x0A player fill, 0x0B shadow): the
    count in the high nibble (1 to 15) or in the next byte (up to 255)."""
    out = bytearray()
    tail = b"" if operand is None else bytes([operand])
    while n > 0:
        options = []
        if n <= 15:
            options.append((n, bytes([command | (n << 4)]) + tail))
        options.append((min(n, 255), bytes([command, min(n, 255)]) + tail))
        used, data = choose.pick_encoding(options, command)
        out += data
        n -= used
    return bytes(out)


def _player_list_bytes(values, choose):
    out = bytearray()
    while values:
        options = []
        if len(values) <= 15:
            options.append((len(values), bytes([0x06 | (len(values) << 4)])))
        k = min(len(values), 255)
        options.append((k, bytes([0x06, k])))
        used, head = choose.pick_encoding(options, "players")
        out += head + bytes(values[:used])
        values = values[used:]
    return bytes(out)


def encode_row(cells, style="compact", unsupported=False, chooser=None):
    """(left, right, command bytes) of one row of cells. An empty row gives
    left = right = 0x8000 and a lone end-of-row command. Rows encoded with
    one chooser (made by frame_from_grid) take turns across rows."""
    choose = chooser or _Chooser(style)
    cells = list(cells)
    left = 0
    while left < len(cells) and cells[left] is None:
        left += 1
    if left == len(cells):
        return EMPTY_ROW, EMPTY_ROW, bytes([0x0F])
    right = 0
    while cells[len(cells) - 1 - right] is None:
        right += 1
    if left >= EMPTY_ROW:  # the outline field cannot hold it: skip with commands
        lead, left = left, 0
    else:
        lead = 0
    body = [None] * lead + cells[left + lead:len(cells) - right]
    out = bytearray()
    for kind, value in _runs(body):
        if choose.mixed:
            out += choose.pick(NO_OP_COMMANDS, "no-op")
            if unsupported:
                out += choose.pick(UNSUPPORTED_COMMANDS, "unsupported")
        if kind == "skip":
            out += _skip_bytes(value, choose)
        elif kind == "shadow":
            out += _fill_bytes(0x0B, None, value, choose)
        elif kind == "color":
            for piece in _split_repeats(value, 3):
                if piece[0] == "fill":
                    out += _fill_bytes(0x07, piece[1], piece[2], choose)
                else:
                    out += _color_list_bytes(piece[1], choose)
        else:
            for piece in _split_repeats(value, 3):
                if piece[0] == "fill":
                    out += _fill_bytes(0x0A, piece[1], piece[2], choose)
                else:
                    out += _player_list_bytes(piece[1], choose)
    out += choose.pick(END_OF_ROW_COMMANDS, "end") if choose.mixed else bytes([0x0F])
    return left, right, bytes(out)


class Frame:
    """One frame as the file stores it: its size, anchor, palette properties,
    the outline (left, right) and the command bytes of every row."""

    def __init__(self, width, height, outline, rows, hotspot=(0, 0), properties=0):
        if len(outline) != height or len(rows) != height:
            raise ValueError("one outline entry and one command row per row")
        self.width = width
        self.height = height
        self.outline = list(outline)
        self.rows = list(rows)
        self.hotspot = tuple(hotspot)
        self.properties = properties


def frame_from_grid(grid, hotspot=None, properties=0, style="compact", unsupported=False):
    height = len(grid)
    width = len(grid[0]) if height else 0
    if any(len(row) != width for row in grid):
        raise ValueError("all rows of a grid must have the same length")
    outline, rows = [], []
    chooser = _Chooser(style)
    for cells in grid:
        left, right, data = encode_row(cells, style, unsupported, chooser)
        outline.append((left, right))
        rows.append(data)
    if hotspot is None:
        hotspot = (width // 2, height)
    return Frame(width, height, outline, rows, hotspot, properties)


def build_slp(frames, version=b"2.0N", comment=b"orvoengine slp_writer"):
    """The bytes of an SLP file holding the frames: header, frame table, then
    per frame its outline table, row offset table and row commands."""
    out = bytearray()
    out += struct.pack("<4si24s", version[:4].ljust(4, b"\0"), len(frames), comment[:24].ljust(24, b"\0"))
    table_at = len(out)
    out += bytes(32 * len(frames))
    for k, frame in enumerate(frames):
        outline_at = len(out)
        for left, right in frame.outline:
            out += struct.pack("<HH", left, right)
        offsets_at = len(out)
        out += bytes(4 * frame.height)
        for i, data in enumerate(frame.rows):
            struct.pack_into("<I", out, offsets_at + 4 * i, len(out))
            out += data
        struct.pack_into("<IIIIiiii", out, table_at + 32 * k, offsets_at, outline_at, 0, frame.properties,
                         frame.width, frame.height, frame.hotspot[0], frame.hotspot[1])
    return bytes(out)


def write_slp(path, frames):
    with open(path, "wb") as out:
        out.write(build_slp(frames))


def pack_frames(sizes):
    """Positions (x, y) of frames of the given (w, h) sizes on the sheet and
    the sheet's (width, height): about ten rows of frames, in frame order."""
    n = len(sizes)
    row, x, top, row_height, max_width = 1, 0, 0, 0, 0
    positions = []
    for k, (w, h) in enumerate(sizes):
        if k >= row * n // 10:
            row += 1
            max_width = max(max_width, x)
            x = 0
            top += row_height
            row_height = 0
        positions.append((x, top))
        row_height = max(row_height, h)
        x += w
    return positions, (max(max_width, x), top + row_height)


def expected_sheet(grids, palette):
    """(width, height, row-major list of 32-bit pixel values) of the sheet a
    decoder makes from frames encoded from these grids; palette is a list of
    (r, g, b, a)."""
    sizes = [(len(g[0]) if g else 0, len(g)) for g in grids]
    positions, (width, height) = pack_frames(sizes)
    pixels = [0] * (width * height)
    for grid, (fx, fy) in zip(grids, positions):
        for y, cells in enumerate(grid):
            for x, cell in enumerate(cells):
                if cell is not None:
                    pixels[(fy + y) * width + fx + x] = pixel_value(cell, palette)
    return width, height, pixels


def read_palette(path):
    """(r, g, b, 255) entries of a palette text file, as the engine reads it."""
    with open(path) as f:
        lines = f.read().splitlines()
    count = int(lines[2].split()[0])
    colours = []
    last = (0, 0, 0)
    for i in range(count):
        fields = lines[3 + i].split() if 3 + i < len(lines) else []
        if len(fields) >= 3:
            last = tuple(int(v) & 0xFF for v in fields[:3])
        colours.append(last + (255,))
    return colours


def demo_grids():
    """Three small frames that use every kind of cell."""
    a = [[None, 3, 3, 3, 3, None], [player(1), player(2), 40, 41, SHADOW, SHADOW], [None] * 6]
    b = [[200 + (x + y) % 5 for x in range(9)] for y in range(4)]
    c = [[SHADOW if (x + y) % 3 == 0 else None for x in range(7)] for y in range(5)]
    return [a, b, c]


def main(argv):
    parser = argparse.ArgumentParser(prog=os.path.basename(argv[0]), description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    commands = parser.add_subparsers(dest="command", metavar="COMMAND", required=True)
    demo = commands.add_parser("demo", help="write a small demo file of three frames")
    demo.add_argument("path", metavar="OUT.slp", help="file to write")
    args = parser.parse_args(argv[1:])
    write_slp(args.path, [frame_from_grid(g, style="mixed") for g in demo_grids()])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
