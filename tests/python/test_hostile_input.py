"""What careless or hostile scripts give the engine: folders where files belong, nulls where
objects must be, numbers at the ends of their range. Each gets a clear exception or a sound
result, never a crash or a half-done change."""
import gc
import os
import unittest

import orvoengine as oe
from testkit.cases import HIDDEN, WindowTestCase
from testkit.children import run_script


class HostileCase(WindowTestCase):
    def setUp(self):
        super().setUp()
        self.folder = self.temporary_folder("orvo_hostile_")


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


class NullTest(HostileCase):
    def test_unit_lists_refuse_none_on_every_way_in(self):
        terrain = self.window.create(oe.Heightmap, oe.iVec2(4, 4))
        units = self.window.create(oe.UnitManager, terrain)
        asset = oe.UnitAsset(oe.Color(255, 0, 0), oe.iVec2(4, 4))
        u = units.create(oe.Unit, asset, oe.Vec2(1, 1))
        v = units.create(oe.Unit, asset, oe.Vec2(2, 2))
        listed = oe.UnitVector([u, v])
        cases = [
            ("UnitVector([u, None])", lambda: oe.UnitVector([u, None]), "entry 1 is None"),
            ("UnitVector([u, 3])", lambda: oe.UnitVector([u, 3]), "entry 1 is a int"),
            ("append", lambda: listed.append(None), "entry 2 is None"),
            ("insert", lambda: listed.insert(0, None), "entry 0 is None"),
            ("extend", lambda: listed.extend([v, None]), "entry 1 is None"),
            ("setitem", lambda: listed.__setitem__(-1, None), "entry 1 is None"),
        ]
        for label, action, message in cases:
            with self.subTest(label):
                with self.assertRaises(TypeError) as caught:
                    action()
                self.assertEqual(str(caught.exception), "A UnitVector holds Unit objects: " + message)
        # Nothing was half done, and the sound calls still work.
        self.assertEqual(list(listed), [u, v])
        listed.insert(-1, u)
        listed[0] = v
        listed.extend(oe.UnitVector([u]))
        self.assertEqual(list(listed), [v, u, v, u])
        with self.assertRaises(IndexError):
            listed.insert(5, u)
        with self.assertRaises(IndexError):
            listed[4] = u

    def test_unit_manager_needs_a_window(self):
        terrain = self.window.create(oe.Heightmap, oe.iVec2(4, 4))
        with self.assertRaises(ValueError) as caught:
            oe.UnitManager(None, terrain)
        self.assertEqual(str(caught.exception), "Invalid Window object")
        with self.assertRaisesRegex(ValueError, "^Invalid Heightmap object$"):
            oe.UnitManager(self.window, None)


class ExtremeNumberTest(HostileCase):
    def test_a_vanishing_line_of_sight_still_sees_itself(self):
        for sight in (1e-30, 3e-45):
            with self.subTest(lineOfSight=sight):
                window = oe.Window_(oe.iVec2(64, 48), HIDDEN)
                asset = oe.UnitAsset(oe.Color(255, 0, 0), oe.iVec2(4, 4))
                terrain = window.create(oe.Heightmap, oe.iVec2(16, 16))
                units = window.create(oe.UnitManager, terrain)
                units.setVisibleTypes(1, [1], sight)
                a = units.create(oe.Unit, asset, oe.Vec2(5, 5))
                b = units.create(oe.Unit, asset, oe.Vec2(6, 5))
                a.type = b.type = 1
                window.run(1)
                self.assertEqual(units.getVisibleUnits(oe.Vec2(5, 5), 1, 0.0), [a])
                self.assertEqual(units.getVisibleUnits(oe.Vec2(5.5, 5), 1, 0.5), [a, b])
                self.assertEqual(a.getVisibleUnits(), [a])
                del window, terrain, units, a, b
                gc.collect()


class ExtremeSpriteSizeTest(HostileCase):
    def test_a_plain_asset_of_any_int_size_makes_a_unit(self):
        for size in ((-2**31, -2**31), (2**31 - 1, 1), (0, 0)):
            with self.subTest(size=size):
                window = oe.Window_(oe.iVec2(64, 48), HIDDEN)
                asset = oe.UnitAsset(oe.Color(255, 0, 0), oe.iVec2(*size))
                terrain = window.create(oe.Heightmap, oe.iVec2(8, 8))
                units = window.create(oe.UnitManager, terrain)
                unit = units.create(oe.Unit, asset, oe.Vec2(4, 4))
                window.run(2)
                self.assertEqual(units.getElements(), [unit])
                del window, terrain, units, unit
                gc.collect()


# In a child interpreter: its address space is capped just above what it uses, so that the new
# grid's arrays fit but its mesh does not.
RESIZE_OUT_OF_MEMORY = r"""
import resource, sys
import orvoengine as oe
context = oe.Context()
window = oe.Window_(oe.iVec2(64, 48), 0x8)
terrain = window.create(oe.Heightmap, oe.iVec2(3, 2), [float(i) for i in range(12)], [0, 1, -1, 0, 1, -1])
terrain.setColor(oe.iVec2(1, 1), oe.Color(1, 2, 3, 4))
terrain.setIsNavigable(oe.iVec2(2, 1), False)
def state():
    return (terrain.getNbCells(), terrain.getNbVertices(), terrain.getHeights(), terrain.getTextureIDs(),
            [(c.r, c.g, c.b, c.a) for c in terrain.getColors()], terrain.getNavigation(),
            [(n.x, n.y, n.z) for n in (terrain.getVertexNormal(oe.iVec2(1, 1)), terrain.getCellNormal(oe.Vec2(1.5, 0.5)))])
before = state()
with open("/proc/self/status") as f:
    used = [int(line.split()[1]) * 1024 for line in f if line.startswith("VmSize:")][0]
resource.setrlimit(resource.RLIMIT_AS, (used + (400 << 20), resource.RLIM_INFINITY))
try:
    terrain.resize(oe.iVec2(2000, 2000))
    outcome = "resized"
except MemoryError:
    outcome = "MemoryError"
resource.setrlimit(resource.RLIMIT_AS, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
print(outcome)
print("same" if state() == before else "changed: %r" % (state()[:2],))
window.run(2)
print("ran")
"""


class FailedEditTest(unittest.TestCase):
    # AddressSanitizer's operator new stops the process when memory runs out instead of throwing
    # std::bad_alloc, so the engine never sees the failure there.
    @unittest.skipIf(os.environ.get("ORVO_SANITIZED") == "1", "operator new cannot fail softly under ASan")
    def test_a_resize_that_runs_out_of_memory_leaves_the_map_as_it_was(self):
        result = run_script(RESIZE_OUT_OF_MEMORY)
        self.assertEqual(result.returncode, 0, result.stderr[-2000:])
        self.assertEqual(result.stdout.split(), ["MemoryError", "same", "ran"])


if __name__ == "__main__":
    unittest.main()
