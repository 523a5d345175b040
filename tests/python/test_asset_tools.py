"""The asset tools: palettes are reproducible, and the SLP writer's files use
every row command and decode (by an independent reading of the format) to the
grids they were made from."""
import os
import struct
import tempfile
import unittest

import make_palettes
import slp_fixtures
import slp_writer

SOURCE = os.environ["ORVO_SOURCE_PATH"]
PALETTE_NAMES = [
    "Standard_Graphics.pal", "AoE2-HD_Cliff.pal", "AoE2-HD_2_OakTree.pal", "AoE2-HD_3_PalmTree.pal",
    "AoE2-HD_4_PineTree.pal", "AoE2-HD_5_SnowPineTree.pal", "AoE2-HD_6_FireEffects.pal",
]


def decode(data, palette):
    """Reads an SLP file into (sheet width, height, pixels, kinds of commands seen)."""
    count = struct.unpack_from("<i", data, 4)[0]
    frames = [struct.unpack_from("<IIIIiiii", data, 32 + 32 * k) for k in range(count)]
    positions, (width, height) = slp_writer.pack_frames([(f[4], f[5]) for f in frames])
    pixels = [0] * (width * height)
    kinds = set()
    for (cmd_table, outline_table, _, _, w, h, _, _), (fx, fy) in zip(frames, positions):
        for row in range(h):
            left, right = struct.unpack_from("<HH", data, outline_table + 4 * row)
            if left == 0x8000 or right == 0x8000:
                kinds.add("empty row")
                continue
            pos = struct.unpack_from("<I", data, cmd_table + 4 * row)[0]
            x = fx + left
            y = fy + row

            def put(value):
                nonlocal x
                pixels[y * width + x] = value
                x += 1

            while True:
                c = data[pos]
                pos += 1
                if c & 0x0F == 0x0F:
                    kinds.add("end of row" if c == 0x0F else "end of row, high nibble")
                    break
                if c & 0x03 == 0:
                    kinds.add("colour list" if c >> 2 else "colour list of 0")
                    for i in range(c >> 2):
                        put(slp_writer.pixel_value(data[pos + i], palette))
                    pos += c >> 2
                elif c & 0x03 == 1:
                    if c >> 2:
                        kinds.add("skip")
                        x += c >> 2
                    else:
                        kinds.add("skip, next byte")
                        x += data[pos]
                        pos += 1
                elif c & 0x0F == 0x2:
                    kinds.add("long colour list")
                    n = (c >> 4) * 256 + data[pos]
                    for i in range(n):
                        put(slp_writer.pixel_value(data[pos + 1 + i], palette))
                    pos += 1 + n
                elif c & 0x0F == 0x3:
                    kinds.add("long skip")
                    x += (c >> 4) * 256 + data[pos]
                    pos += 1
                elif c & 0x0F in (0x6, 0x7, 0xA, 0xB):
                    name = {0x6: "player list", 0x7: "fill", 0xA: "player fill", 0xB: "shadow"}[c & 0x0F]
                    n = c >> 4
                    if n == 0:
                        n = data[pos]
                        pos += 1
                        name += ", next byte" if n else ", count 0"
                    kinds.add(name)
                    if c & 0x0F == 0x6:
                        for i in range(n):
                            put((data[pos + i] - 1) & 0xFFFFFFFF)
                        pos += n
                    elif c & 0x0F == 0xB:
                        for _ in range(n):
                            put(slp_writer.SHADOW_PIXEL)
                    else:
                        operand = data[pos]
                        pos += 1
                        value = (slp_writer.pixel_value(operand, palette) if c & 0x0F == 0x7
                                 else (operand - 1) & 0xFFFFFFFF)
                        for _ in range(n):
                            put(value)
                elif c in (0x4E, 0x6E):
                    kinds.add("one-pixel skip %02X" % c)
                    x += 1
                elif c in (0x5E, 0x7E):
                    kinds.add("outline skip %02X" % c)
                    x += data[pos]
                    pos += 1
                elif c in (0x8E, 0x9E, 0xAE):
                    kinds.add("unsupported")
                else:
                    kinds.add("ignored extended")
    return width, height, pixels, kinds


class PaletteToolTest(unittest.TestCase):
    def test_committed_palettes_are_the_tools_output(self):
        with tempfile.TemporaryDirectory() as folder:
            written = make_palettes.write_palettes(folder)
            self.assertEqual([os.path.basename(p) for p in written], PALETTE_NAMES)
            for path in written:
                with self.subTest(palette=os.path.basename(path)):
                    with open(path, "rb") as made, \
                            open(os.path.join(SOURCE, "res", "palettes", os.path.basename(path)), "rb") as kept:
                        self.assertEqual(made.read(), kept.read())

    def test_palette_format(self):
        for name in PALETTE_NAMES:
            with self.subTest(palette=name):
                with open(os.path.join(SOURCE, "res", "palettes", name)) as f:
                    lines = f.read().splitlines()
                self.assertEqual(lines[2], "256")
                self.assertEqual(len(lines), 259)
                colours = [tuple(int(v) for v in line.split()) for line in lines[3:]]
                self.assertTrue(all(len(c) == 3 and all(0 <= v <= 255 for v in c) for c in colours))
                self.assertGreater(len(set(colours)), 200)  # the ramps are distinct
                self.assertEqual(colours[0:16], sorted(colours[0:16]))  # family 0 runs dark to light

    def test_standard_index(self):
        self.assertEqual(make_palettes.standard_index("grey", 0), 0)
        self.assertEqual(make_palettes.standard_index("skin", 15), 31)
        self.assertEqual(make_palettes.standard_index("steel", 15), 255)
        with self.assertRaises(ValueError):
            make_palettes.standard_index("skin", 16)


class SlpWriterTest(unittest.TestCase):
    palette = slp_writer.read_palette(os.path.join(SOURCE, "res", "palettes", "Standard_Graphics.pal"))

    def test_fixtures_decode_to_their_grids(self):
        for name in slp_fixtures.names():
            with self.subTest(fixture=name):
                w, h, pixels, _ = decode(slp_fixtures.slp_bytes(name), self.palette)
                self.assertEqual((w, h, pixels), slp_fixtures.expected(name, self.palette))

    def test_mixed_style_uses_every_command(self):
        seen = set()
        for name in slp_fixtures.names():
            seen |= decode(slp_fixtures.slp_bytes(name), self.palette)[3]
        expected = {
            "colour list", "colour list of 0", "skip", "skip, next byte", "long colour list", "long skip",
            "player list", "player list, next byte", "player list, count 0", "fill", "fill, next byte",
            "fill, count 0", "player fill", "player fill, next byte", "player fill, count 0", "shadow",
            "shadow, next byte", "shadow, count 0", "one-pixel skip 4E", "one-pixel skip 6E", "outline skip 5E",
            "outline skip 7E", "unsupported", "ignored extended", "end of row", "end of row, high nibble",
            "empty row",
        }
        self.assertEqual(expected - seen, set())

    def test_compact_style_is_shorter(self):
        for grids in ("demo", "wide"):
            self.assertLess(len(slp_fixtures.slp_bytes(grids + "_compact")), len(slp_fixtures.slp_bytes(grids + "_mixed")))

    def test_bad_input(self):
        with self.assertRaises(ValueError):
            slp_writer.frame_from_grid([[1, 2], [3]])
        with self.assertRaises(ValueError):
            slp_writer.frame_from_grid([[1.5]])
        with self.assertRaises(ValueError):
            slp_writer.player(256)

    def test_demo_command(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "demo.slp")
            self.assertEqual(slp_writer.main(["slp_writer.py", "demo", path]), 0)
            with open(path, "rb") as f:
                self.assertEqual(struct.unpack_from("<i", f.read(), 4)[0], 3)


if __name__ == "__main__":
    unittest.main()
