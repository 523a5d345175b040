"""Unit assets and animated unit assets as scripts use them."""
import contextlib
import os
import tempfile
import unittest

import orvoengine as oe
import make_unit_sprites
import slp_fixtures
from testkit.cases import HIDDEN
from testkit.children import run_script
from testkit.images import write_png


@contextlib.contextmanager
def gl_window():
    context = oe.Context()
    window = oe.Window_(oe.iVec2(64, 48), HIDDEN)
    try:
        yield window
    finally:
        window.run(0)
        del window, context


class Files:
    def setUp(self):
        self._dir = tempfile.TemporaryDirectory()
        self.folder = self._dir.name

    def tearDown(self):
        self._dir.cleanup()

    def path(self, name):
        return os.path.join(self.folder, name)

    def slp(self, name, fixture):
        with open(self.path(name), "wb") as out:
            out.write(slp_fixtures.slp_bytes(fixture))
        return self.path(name)

    def png(self, name, w, h):
        write_png(self.path(name), w, h)
        return self.path(name)


class UnitAssetTest(Files, unittest.TestCase):
    def test_constructors(self):
        cases = [
            (lambda: oe.UnitAsset(), []),
            (lambda: oe.UnitAsset(oe.Color(10, 20, 30), oe.iVec2(25, 41)), []),
            (lambda: oe.UnitAsset("units/walk.slp"), ["units/walk.slp"]),
            (lambda: oe.UnitAsset(["a.png", "", "b.png;b.txt"]), ["a.png", "", "b.png;b.txt"]),
        ]
        for make, paths in cases:
            with self.subTest(paths=paths):
                asset = make()
                self.assertEqual(asset.assetPaths, paths)
                self.assertEqual(asset.unitID, -1)
                self.assertFalse(asset.isLoaded())
        with self.assertRaises(TypeError):
            oe.UnitAsset(3)
        with self.assertRaises(TypeError):
            oe.UnitAsset(path="a.png")

    def test_properties(self):
        asset = oe.UnitAsset(["a.png"])
        paths = asset.assetPaths
        paths.append("b.png")
        self.assertEqual(asset.assetPaths, ["a.png"])  # a copy
        asset.assetPaths = ["x.png", "y.png"]
        self.assertEqual(asset.assetPaths, ["x.png", "y.png"])
        asset.unitID = 42
        self.assertEqual(asset.unitID, 42)
        for hidden in ("color", "width", "height", "sprites", "maxHotspotY", "textureArray"):
            self.assertFalse(hasattr(asset, hidden), hidden)

    def test_loading_needs_a_gl_context(self):
        asset = oe.UnitAsset()
        with self.assertRaisesRegex(RuntimeError, "valid gl context"):
            asset.load()
        self.assertFalse(asset.isLoaded())
        with self.assertRaisesRegex(RuntimeError, "not loaded"):
            asset.textureExists(0)

    def test_every_path_form_loads(self):
        image = self.png("unit.png", 64, 48)
        with open(self.path("unit.txt"), "w") as f:
            f.write("# sprites\n0, 0, 32, 48, 16, 47\n32 0 32 48 16 47\n")
        paths = [image, self.slp("unit.slp", "frames_20"), image + ";" + self.path("unit.txt"), "",
                 ";" + self.path("unit.txt")]
        with gl_window():
            asset = oe.UnitAsset(paths)
            asset.load()
            self.assertTrue(asset.isLoaded())
            self.assertEqual([asset.textureExists(i) for i in range(-1, 6)],
                             [False, True, True, True, False, True, False])
            asset.load()  # loading again is fine
            self.assertTrue(asset.isLoaded())
            asset.assetPaths = paths[:2]
            self.assertFalse(asset.isLoaded())
            asset.load()
            self.assertTrue(asset.isLoaded())
            plain = oe.UnitAsset(oe.Color(255, 0, 0), oe.iVec2(25, 41))
            plain.load()
            self.assertEqual(plain.assetPaths, [""])
            self.assertFalse(plain.textureExists(0))
            del asset, plain

    def test_load_errors(self):
        cases = [
            ([self.path("missing.png")], "missing.png"),
            ([self.path("missing.png") + ";x.txt"], "missing.png"),
            ([self.path("missing.slp")], "^Error loading SLP file " + self.path("missing.slp") + ": No such file or directory$"),
            ([self.slp("notimage.png", "frames_1")], "': its format is not one the engine reads \\(it reads PNG, "),
        ]
        with open(self.path("short.slp"), "wb") as f:
            f.write(b"SLP")
        cases.append(([self.path("short.slp")], "^Error when processing SLP: " + self.path("short.slp")))
        with open(self.path("palette.slp"), "wb") as f:
            f.write(slp_fixtures.slp_bytes("frames_1", 0x70000))
        cases.append(([self.path("palette.slp")], "Couldn't read palette 458752$"))
        with gl_window():
            good = oe.UnitAsset(self.png("ok.png", 4, 4))
            good.load()
            for paths, message in cases:
                with self.subTest(paths=paths):
                    good.assetPaths = [paths[0]]
                    with self.assertRaisesRegex(RuntimeError, message):
                        good.load()
                    self.assertEqual(good.assetPaths, paths)
                    self.assertTrue(good.isLoaded())  # the previous texture array stays
            del good


    def test_descriptions_that_cannot_serve(self):
        """A description that is missing, describes nothing, or cuts a sprite the image cannot serve is an
        error naming the description file (and the line), never an invisible or stretched unit."""
        image = self.png("sheet.png", 16, 8)

        def description(name, text):
            with open(self.path(name), "w") as f:
                f.write(text)
            return self.path(name)
        layout = ' describes no sprite: each sprite is one line "x, y, w, h, hotspotX, hotspotY" (lines starting ' \
                 'with # are comments)'
        cases = [
            (self.path("okk.txt"), "Unable to read the sprite description file '%s': No such file or directory"),
            (description("empty.txt", ""), "The sprite description file '%s'" + layout),
            (description("comments.txt", "# x y w h\n#\n"), "The sprite description file '%s'" + layout),
            (description("blank.txt", "\n0 0 0 0\n# none\n\n"),
             "The sprite description file '%s' describes no sprite: every rectangle in it is empty (a width or "
             "height of 0); each sprite is one line \"x, y, w, h, hotspotX, hotspotY\" (lines starting with # are "
             "comments)"),
            (description("outside.txt", "# two\n0, 0, 8, 8, 4, 8\n\n12, 0, 8, 8, 4, 8\n"),
             "The sprite description file '%s', line 4: the sprite (x 12, y 0, w 8, h 8) lies outside the image "
             "'" + image + "' of 16 x 8 pixels"),
            (description("negative.txt", "8, 0, -8, 8, 0, 8\n"),
             "The sprite description file '%s', line 1: the sprite (x 8, y 0, w -8, h 8) has a negative width "
             "or height"),
        ]
        with gl_window():
            asset = oe.UnitAsset(image + ";" + description("good.txt", "0 0 8 8 4 8\n\n8 0 8 8 4 8\n"))
            asset.load()
            for path, message in cases:
                with self.subTest(description=os.path.basename(path)):
                    asset.assetPaths = [image + ";" + path]
                    with self.assertRaises(RuntimeError) as caught:
                        asset.load()
                    self.assertEqual(str(caught.exception), message % path)
                    self.assertTrue(asset.isLoaded())  # the previous texture array stays
            del asset


    def test_layers_of_other_shapes_that_would_make_a_huge_array(self):
        """Every layer of a texture array is as large as the widest layer by the tallest: small files of
        other shapes would ask for gigabytes. Refused before the array is made, and before more files are
        read once the array is known to be too large."""
        wide, tall, square = self.png("wide.png", 8193, 1), self.png("tall.png", 1, 8193), self.png("sq.png", 8, 8)
        cases = [
            ([wide, tall], "each layer would be 8193 x 8193 pixels (the widest layer's width by the tallest "
                           "layer's height), more than the 67108864 pixels an image may hold"),
            ([self.png("w.png", 8192, 1), self.png("t.png", 1, 8192)] + [square] * 3,
             "more than the 268435456 pixels a texture array may hold in all"),
        ]
        with gl_window():
            for paths, message in cases:
                with self.subTest(layers=len(paths)):
                    asset = oe.UnitAsset(paths)
                    with self.assertRaises(RuntimeError) as caught:
                        asset.load()
                    self.assertIn(message, str(caught.exception))
                    self.assertFalse(asset.isLoaded())
                    animated = oe.AnimatedUnitAsset(paths, [], [])
                    with self.assertRaises(RuntimeError):
                        animated.load()
                    del asset, animated
            fine = oe.UnitAsset([self.png("w2.png", 2048, 1), self.png("t2.png", 1, 2048), square])
            fine.load()
            self.assertTrue(fine.isLoaded())
            del fine


class AnimatedUnitAssetTest(Files, unittest.TestCase):
    def test_constructor_and_properties(self):
        asset = oe.AnimatedUnitAsset(["walk.slp", "die.slp"], [1.0], [0.5])
        self.assertIsInstance(asset, oe.UnitAsset)
        self.assertEqual(asset.assetPaths, ["walk.slp", "die.slp"])
        self.assertEqual(asset.animDurations, [1.0])
        self.assertEqual(asset.replayDelays, [500, 0])
        self.assertEqual(oe.AnimatedUnitAsset(["a"], [], [0.5, 1.0, 2.0]).replayDelays, [500])
        self.assertEqual(oe.AnimatedUnitAsset(["a", "b"], [], [1, 0.0019]).replayDelays, [1000, 1])
        durations = asset.animDurations
        durations.append(3.0)
        self.assertEqual(asset.animDurations, [1.0])
        asset.animDurations = [0.25, 0.5]
        asset.replayDelays = [10, 20, 30]
        self.assertEqual(asset.animDurations, [0.25, 0.5])
        self.assertEqual(asset.replayDelays, [10, 20, 30])
        self.assertEqual(asset.getAnimDuration(1), 0.5)
        self.assertEqual(asset.getReplayDelay(2), 30)
        with self.assertRaises(TypeError):
            asset.replayDelays = [0.5]
        with self.assertRaises(TypeError):
            oe.AnimatedUnitAsset(["a"])

    def test_indices_out_of_range(self):
        asset = oe.AnimatedUnitAsset(["walk.slp"], [1.0], [])
        calls = [asset.getNbSteps, asset.getFrameDurationMs, asset.getReplayDelay, asset.getAnimDuration]
        for call in calls:
            for index in (-1, 1, 99):
                with self.subTest(call=call.__name__, index=index):
                    with self.assertRaises(IndexError):
                        call(index)
        with self.assertRaises(IndexError):  # not loaded: no sprite lists yet
            asset.getNbSteps(0)

    def test_loading_mirrors_and_fills_durations(self):
        walk = self.slp("walk.slp", "frames_40")
        idle = self.slp("idle.slp", "frames_5")
        with gl_window():
            asset = oe.AnimatedUnitAsset([walk, idle], [], [0.25])
            oe.UnitAsset.load(asset)  # the animated load runs through the base class too
            self.assertTrue(asset.isLoaded())
            self.assertEqual([asset.getNbSteps(0), asset.getNbSteps(1)], [8, 1])
            self.assertEqual(len(asset.animDurations), 2)
            self.assertAlmostEqual(asset.animDurations[0], 0.32, places=6)
            self.assertAlmostEqual(asset.getAnimDuration(1), 0.04, places=6)
            self.assertEqual(asset.getFrameDurationMs(0), 40)
            self.assertEqual(asset.getReplayDelay(0), 250)
            self.assertEqual(asset.getReplayDelay(1), 0)
            asset.animDurations = [1.0, 2.0]
            asset.load()
            self.assertEqual(asset.animDurations, [1.0, 2.0])
            self.assertEqual(asset.getFrameDurationMs(0), 125)
            self.assertEqual(asset.getFrameDurationMs(1), 2000)
            del asset

    def test_animation_without_frames(self):
        with gl_window():
            asset = oe.AnimatedUnitAsset([self.slp("walk.slp", "frames_40"), self.slp("three.slp", "demo_mixed")],
                                         [0.5, 0.5], [])
            asset.load()
            self.assertEqual(asset.getNbSteps(1), 0)
            self.assertEqual(asset.getFrameDurationMs(1), 500)  # counted as one frame
            del asset

    def test_example_sprites(self):
        walk, idle = make_unit_sprites.write_sprites(self.folder)
        self.assertEqual([os.path.basename(walk), os.path.basename(idle)], ["walker_walk.slp", "walker_idle.slp"])
        with gl_window():
            asset = oe.AnimatedUnitAsset([walk, idle], [], [0.5])
            asset.load()
            self.assertEqual([asset.getNbSteps(0), asset.getNbSteps(1)], [8, 4])
            self.assertEqual([asset.getFrameDurationMs(0), asset.getFrameDurationMs(1)], [40, 40])
            self.assertEqual(asset.replayDelays, [500, 0])
            del asset


class PaletteSourceTest(Files, unittest.TestCase):
    """The palettes are read below ORVO_SOURCE_PATH on the first SLP load,
    before the file is opened (and before any GL work), in a fresh process."""

    def load_in_fresh_process(self, source_path):
        env = {"ORVO_SOURCE_PATH": source_path}  # None: unset
        script = """
            import orvoengine as oe
            try:
                oe.UnitAsset(%r).load()
            except RuntimeError as e:
                print(e)
        """ % self.slp("unit.slp", "frames_1")
        result = run_script(script, env=env)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout.strip()

    def test_missing_source_path(self):
        self.assertRegex(self.load_in_fresh_process(None), "^ORVO_SOURCE_PATH is not set")

    def test_missing_palette_file(self):
        self.assertEqual(self.load_in_fresh_process(self.folder),
                         "Unable to open SLP palette file " + self.folder + "/res/palettes/Standard_Graphics.pal"
                         " (ORVO_SOURCE_PATH is '%s')" % self.folder)

    def test_palettes_found(self):
        self.assertRegex(self.load_in_fresh_process(os.environ["ORVO_SOURCE_PATH"]), "valid gl context")


if __name__ == "__main__":
    unittest.main()
