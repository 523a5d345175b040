#!/usr/bin/env python3
"""Named SLP test files built with slp_writer, for the engine's tests and as
the seed corpus of its fuzzer.

grids(name)        the pixel grids of the fixture's frames
slp_bytes(name)    the file's bytes
expected(name, p)  (width, height, pixels) of the sheet the decoder must make
                   with palette p (a list of (r, g, b, a))

Command line: slp_fixtures.py OUTPUT_FOLDER writes every fixture as
NAME.slp, plus sample sprite-description and palette files for seeding.
"""
import argparse
import os
import sys

import slp_writer
from slp_writer import SHADOW, player


def _pattern_frame(k):
    """A small frame whose size and content depend on k."""
    w, h = 3 + k % 4, 2 + k % 3
    return [[(16 + (k * 7 + x + 3 * y) % 200) if (x + y + k) % 4 else None for x in range(w)] for y in range(h)]


def _wide_frame():
    """One wide frame with runs long enough for the long counts."""
    rows = []
    rows.append([None] * 5 + [(x * 37) % 256 for x in range(70)] + [None] * 280 + [9] * 200 + [None] * 5)
    rows.append([player(1 + x % 8) for x in range(20)] + [player(3)] * 40 + [SHADOW] * 40 + [None] * 300
                + [7] * 3 + [None] * 157)
    rows.append([None] * 560)
    rows.append([SHADOW] * 17 + [None] * 63 + [player(0)] * 2 + [player(5)] + [12, 12, 13] + [None] * 64
                + [(x * 11) % 256 for x in range(300)] + [None] * 110)
    return rows


def _edge_frame():
    """Single pixels, runs of two (lists rather than fills) and a full row."""
    return [
        [1, None, 2, None, 3, None, SHADOW, None, player(2), None],
        [4, 4, None, None, SHADOW, SHADOW, player(7), player(7), 200, 201],
        [255] * 10,
        [None] * 9 + [0],
        [player(4)] * 4 + [None] + [player(6)] * 3 + [None, player(2)],
        [player(5)] * 3 + [None, None] + [player(8)] * 5,
    ]


_GRIDS = {
    "demo": lambda: slp_writer.demo_grids(),
    "wide": lambda: [_wide_frame()],
    "edges": lambda: [_edge_frame()],
    "frames_0": lambda: [],
    "frames_1": lambda: [_pattern_frame(0)],
    "frames_5": lambda: [_pattern_frame(k) for k in range(5)],
    "frames_15": lambda: [_pattern_frame(k) for k in range(15)],
    "frames_20": lambda: [_pattern_frame(k) for k in range(20)],
    "frames_40": lambda: [_pattern_frame(k) for k in range(40)],
}

# name: (grids, style, unsupported commands, frame properties)
FIXTURES = {
    "demo_mixed": ("demo", "mixed", False, 0),
    "demo_compact": ("demo", "compact", False, 0),
    "wide_mixed": ("wide", "mixed", False, 0),
    "wide_compact": ("wide", "compact", False, 0),
    "edges_mixed": ("edges", "mixed", False, 0x10),
    "edges_unsupported": ("edges", "mixed", True, 0x18),
    "frames_0": ("frames_0", "compact", False, 0),
    "frames_1": ("frames_1", "compact", False, 0),
    "frames_5": ("frames_5", "mixed", False, 0),
    "frames_15": ("frames_15", "compact", False, 0),
    "frames_20": ("frames_20", "mixed", False, 0),
    "frames_40": ("frames_40", "compact", False, 0),
}


def names():
    return sorted(FIXTURES)


def grids(name):
    return _GRIDS[FIXTURES[name][0]]()


def frames(name, properties=None):
    _, style, unsupported, props = FIXTURES[name]
    if properties is not None:
        props = properties
    return [slp_writer.frame_from_grid(g, properties=props, style=style, unsupported=unsupported)
            for g in grids(name)]


def slp_bytes(name, properties=None):
    return slp_writer.build_slp(frames(name, properties))


def expected(name, palette):
    return slp_writer.expected_sheet(grids(name), palette)


SAMPLE_DESCRIPTION = "# x y w h hotspotX hotspotY\n0, 0, 32, 32, 16, 30\n\n32 0 32 32\n-4\t+5 x 7\n"


def write_seeds(folder):
    """Every fixture, a sprite description and three palettes, one of a colour count beyond int (seed
    corpus)."""
    import make_palettes

    os.makedirs(folder, exist_ok=True)
    for name in names():
        with open(os.path.join(folder, name + ".slp"), "wb") as out:
            out.write(slp_bytes(name))
    with open(os.path.join(folder, "description.txt"), "w") as out:
        out.write(SAMPLE_DESCRIPTION)
    colours = make_palettes.all_palettes()[0][1]
    with open(os.path.join(folder, "palette.pal"), "w") as out:
        out.write(make_palettes.palette_text(colours))
    with open(os.path.join(folder, "palette_short.pal"), "w", newline="\r\n") as out:
        out.write("JASC-PAL\n0100\n4\n300 -1 7\n1 2 3\n")
    with open(os.path.join(folder, "palette_count.pal"), "w") as out:
        out.write("JASC-PAL\n0100\n4294967296\n1 2 3\n")


def main(argv):
    parser = argparse.ArgumentParser(prog=os.path.basename(argv[0]), description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("folder", metavar="OUTPUT_FOLDER", help="folder to write the files into (made if missing)")
    args = parser.parse_args(argv[1:])
    write_seeds(args.folder)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
