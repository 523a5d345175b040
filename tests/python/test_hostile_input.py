"""What careless or hostile scripts give the engine: folders where files belong, nulls where
objects must be, numbers at the ends of their range. Each gets a clear exception or a sound
result, never a crash or a half-done change."""
import gc
import os
import shutil
import tempfile
import unittest

import orvoengine as oe

HIDDEN = 0x8  # SDL_WINDOW_HIDDEN


class HostileCase(unittest.TestCase):
    def setUp(self):
        self.context = oe.Context()
        self.window = oe.Window_(oe.iVec2(64, 48), HIDDEN)
        self.folder = tempfile.mkdtemp(prefix="orvo_hostile_")

    def tearDown(self):
        for element in self.window.getElements():
            element.delete()
        self.window.getElements()
        del self.window
        gc.collect()
        del self.context
        gc.collect()
        shutil.rmtree(self.folder)


class FolderAsFileTest(HostileCase):
    def test_a_shader_path_that_is_a_folder(self):
        # A source tree whose terrain shaders are folders.
        for name in ("heightmap.vert", "heightmap.frag"):
            os.makedirs(os.path.join(self.folder, "shaders", name))
        previous = os.environ["ORVO_SOURCE_PATH"]
        os.environ["ORVO_SOURCE_PATH"] = self.folder
        try:
            with self.assertRaises(RuntimeError) as caught:
                self.window.create(oe.Heightmap, oe.iVec2(2, 2))
        finally:
            os.environ["ORVO_SOURCE_PATH"] = previous
        self.assertRegex(str(caught.exception), "^Unable to read the shader file '%s/shaders/.*': it is a folder, "
                         "not a file$" % self.folder)

    def test_a_sprite_description_or_slp_that_is_a_folder(self):
        image = os.path.join(self.folder, "sheet.png")
        import make_textures
        make_textures.write_png(image, 2, 2, [[(255, 0, 0, 255)] * 2] * 2)
        description = os.path.join(self.folder, "sheet.txt")
        slp = os.path.join(self.folder, "unit.slp")
        os.makedirs(description)
        os.makedirs(slp)
        for path, shown in ((image + ";" + description, description), (slp, slp)):
            with self.subTest(path=path):
                asset = oe.UnitAsset(path)
                with self.assertRaisesRegex(RuntimeError, "'%s': it is a folder, not a file$" % shown):
                    asset.load()


if __name__ == "__main__":
    unittest.main()
