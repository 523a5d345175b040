"""The asset tools: palettes are reproducible, the SLP writer's files use
every row command and decode (by an independent reading of the format) to the
grids they were made from, the unit sprites' tunic is in the player's colour or
in palette colours, and every tool's command line answers --help and refuses
what it does not know, writing nothing then."""
import os
import struct
import tempfile
import unittest

import make_palettes
import make_unit_sprites
import slp_fixtures
import slp_writer
from testkit.children import run_python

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


class UnitSpritesTest(unittest.TestCase):
    def kinds(self, tunic):
        """The kinds of pixel (player colour, palette colours of the tunic's family) of a frame."""
        grid = make_unit_sprites.render_frame(0, 0.0, False, tunic)
        cells = [cell for row in grid for cell in row if cell is not None]
        player = sum(1 for cell in cells if slp_writer.is_player(cell))
        family = (set(range(make_palettes.standard_index(tunic, 0), make_palettes.standard_index(tunic, 15) + 1))
                  if tunic else set())
        return player, sum(1 for cell in cells if cell in family)

    def test_the_tunic_is_in_the_players_colour_or_a_palette_family(self):
        player, _ = self.kinds(None)
        self.assertGreater(player, 100)
        for family in ("earth", "red", "olive"):
            with self.subTest(tunic=family):
                player, tunic = self.kinds(family)
                self.assertEqual(player, 0)
                self.assertGreater(tunic, 100)

    def test_files_by_name(self):
        with tempfile.TemporaryDirectory() as folder:
            written = make_unit_sprites.write_sprites(folder, "earth", "villager")
            self.assertEqual([os.path.basename(p) for p in written], ["villager_walk.slp", "villager_idle.slp"])
            for path, frames in zip(written, (5 * make_unit_sprites.WALK_FRAMES, 5 * make_unit_sprites.IDLE_FRAMES)):
                with open(path, "rb") as f:
                    self.assertEqual(struct.unpack_from("<i", f.read(), 4)[0], frames)

    def test_unknown_tunic(self):
        with tempfile.TemporaryDirectory() as folder:
            with self.assertRaisesRegex(ValueError, "tunic must be"):
                make_unit_sprites.write_sprites(folder, "plaid")
            self.assertEqual(os.listdir(folder), [])


TOOLS = os.path.join(SOURCE, "tools")


def run_tool(name, *args):
    """Runs a tool in an empty temporary folder: (result, files it left there)."""
    with tempfile.TemporaryDirectory() as folder:
        result = run_python([os.path.join(TOOLS, name), *args], cwd=folder)
        left = sorted(os.path.relpath(os.path.join(d, n), folder) for d, subs, files in os.walk(folder)
                      for n in subs + files)
    return result, left


class CommandLineTest(unittest.TestCase):
    TOOLS = ["make_unit_sprites.py", "make_palettes.py", "slp_fixtures.py", "slp_writer.py", "make_textures.py",
             "api_fuzz.py"]

    def test_help_shows_the_usage_and_writes_nothing(self):
        for tool in self.TOOLS:
            for option in ("--help", "-h"):
                with self.subTest(tool=tool, option=option):
                    result, left = run_tool(tool, option)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertTrue(result.stdout.startswith("usage: "), result.stdout[:200])
                    self.assertEqual(left, [])

    def test_unknown_options_and_bad_values_are_refused(self):
        cases = [(tool, ["out", "--no-such-option"]) for tool in self.TOOLS if tool != "slp_writer.py"]
        cases += [
            ("slp_writer.py", ["demo", "out.slp", "--no-such-option"]),
            ("slp_writer.py", ["no-such-command", "out.slp"]),
            ("slp_writer.py", []),
            ("slp_fixtures.py", []),
            ("make_unit_sprites.py", []),
            ("make_unit_sprites.py", ["out", "--tunic", "plaid"]),
            ("make_unit_sprites.py", ["out", "--name", "../elsewhere"]),
            ("make_textures.py", ["out", "--size", "0"]),
            ("make_palettes.py", ["out", "another"]),
        ]
        for tool, args in cases:
            with self.subTest(tool=tool, args=args):
                result, left = run_tool(tool, *args)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn("usage: ", result.stderr)
                self.assertIn("error: ", result.stderr)
                self.assertEqual(left, [])

    def test_the_tools_still_write_their_files(self):
        cases = [
            ("make_unit_sprites.py", ["out", "--tunic", "earth", "--name", "villager"],
             ["out/villager_idle.slp", "out/villager_walk.slp"]),
            ("make_palettes.py", ["out"], ["out/" + name for name in sorted(PALETTE_NAMES)]),
            ("slp_writer.py", ["demo", "demo.slp"], ["demo.slp"]),
            ("make_textures.py", ["out", "--size", "8"], ["out/checker.png", "out/grass.png", "out/rock.png",
                                                         "out/sand.png"]),
        ]
        for tool, args, files in cases:
            with self.subTest(tool=tool):
                result, left = run_tool(tool, *args)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual([f for f in left if f != "out"], files)


if __name__ == "__main__":
    unittest.main()
