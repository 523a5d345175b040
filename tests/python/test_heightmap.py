"""The terrain heightmap as scripts use it: construction, lookups, edits, resizing, textures, normals,
and what it draws in the window."""
import gc
import math
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import orvoengine as oe

import make_textures
from testkit.cases import WindowTestCase
from testkit.screen import Screenshot, capture_while_running

GREEN = (64, 135, 45, 255)


def rgba(color):
    return (color.r, color.g, color.b, color.a)


def xyz(v):
    return (v.x, v.y, v.z)


def grid(nb_cells, f):
    """Heights of every vertex of a map of nb_cells cells, x-major."""
    return [float(f(x, y)) for x in range(nb_cells[0] + 1) for y in range(nb_cells[1] + 1)]


class HeightmapCase(WindowTestCase):
    window_size = (64, 64)

    def setUp(self):
        super().setUp()
        self.folder = self.temporary_folder("orvo_heightmap_")

    def png(self, name, rows):
        path = os.path.join(self.folder, name)
        make_textures.write_png(path, len(rows[0]), len(rows), rows)
        return path


class ConstructionTest(HeightmapCase):
    def test_three_constructors(self):
        w = self.window
        flat = oe.Heightmap(w, oe.iVec2(3, 2))
        self.assertEqual(flat.getNbCells(), oe.iVec2(3, 2))
        self.assertEqual(flat.getNbVertices(), oe.iVec2(4, 3))
        self.assertEqual(flat.maxCoord, oe.Vec2(3, 2))
        self.assertEqual(flat.getHeights(), [0.0] * 12)
        self.assertEqual(flat.getTextureIDs(), [-1] * 6)
        self.assertEqual(flat.getNavigation(), [True] * 6)
        self.assertEqual([rgba(c) for c in flat.getColors()], [GREEN] * 12)

        heights = [float(k) for k in range(12)]
        self.assertEqual(oe.Heightmap(w, oe.iVec2(3, 2), heights).getHeights(), heights)
        self.assertEqual(oe.Heightmap(w, oe.iVec2(3, 2), list(range(12))).getHeights(), heights)  # ints convert
        full = oe.Heightmap(w, oe.iVec2(3, 2), heights, [0, 1, 2, 3, 4, -1])
        self.assertEqual(full.getTextureIDs(), [0, 1, 2, 3, 4, -1])
        self.assertEqual(full.getHeights(), heights)

    def test_created_through_the_window_joins_its_components(self):
        terrain = self.window.create(oe.Heightmap, oe.iVec2(2, 2))
        self.assertIsInstance(terrain, oe.Component)
        self.assertEqual(self.window.getElements(), [terrain])
        self.assertIs(terrain.window, self.window)

    def test_refused_arguments(self):
        w = self.window
        cases = [
            ((None, oe.iVec2(2, 2)), ValueError, "Invalid Window object"),
            ((None, oe.iVec2(2, 2), [0.0] * 9), ValueError, "Invalid Window object"),
            ((w, oe.iVec2(-1, 2)), ValueError, "cannot be negative"),
            ((w, oe.iVec2(2, -1), []), ValueError, "cannot be negative"),
            ((w, oe.iVec2(10, 10), [0.0] * 120), ValueError, "Wrong size of heights, expected size 121, got 120"),
            ((w, oe.iVec2(2, 2), [0.0] * 9, [0] * 5), ValueError, "Wrong size of texture IDs, expected size 4, got 5"),
            ((w, oe.Vec2(2, 2)), TypeError, ""),
            ((w, oe.iVec2(2, 2), ["a"] * 9), TypeError, ""),
            ((w, oe.iVec2(2, 2), [0.0] * 9, [0.5] * 4), TypeError, ""),
            ((oe.iVec2(2, 2), w), TypeError, ""),
        ]
        for args, error, message in cases:
            with self.subTest(args=args):
                with self.assertRaises(error) as caught:
                    oe.Heightmap(*args)
                self.assertIn(message, str(caught.exception))

    def test_keyword_arguments_are_refused(self):
        with self.assertRaises(TypeError):
            oe.Heightmap(self.window, nbCells=oe.iVec2(2, 2))


class LookupTest(HeightmapCase):
    def test_bilinear_height(self):
        heights = [0.0] * 9
        heights[1 * 3 + 1] = 4.0
        terrain = oe.Heightmap(self.window, oe.iVec2(2, 2), heights)
        for position, expected in [((0.5, 0.5), 1.0), ((1.0, 1.0), 4.0), ((1.5, 1.0), 2.0), ((0.0, 0.0), 0.0)]:
            with self.subTest(position=position):
                self.assertAlmostEqual(terrain.getHeight(oe.Vec2(*position)), expected, places=6)

    def test_outside_the_cell_grid(self):
        terrain = oe.Heightmap(self.window, oe.iVec2(4, 3), [2.0] * 20, [5] * 12)
        nan, inf = float("nan"), float("inf")
        for position in [(4, 1), (1, 3), (-0.5, 1), (1, -0.01), (nan, 1), (1, nan), (inf, 0), (-1e30, 0)]:
            with self.subTest(position=position):
                p = oe.Vec2(*position)
                self.assertTrue(terrain.isOutsideBounds(p))
                self.assertEqual(terrain.getHeight(p), 0.0)
                self.assertEqual(rgba(terrain.getColor(p)), (0, 0, 0, 0))
                self.assertEqual(terrain.getTextureID(p), 0)
                self.assertFalse(terrain.getIsNavigable(p))
                self.assertEqual(xyz(terrain.getCellNormal(p)), (0.0, 0.0, 1.0))
                self.assertIsNone(terrain.getTexture(p))
        inside = oe.Vec2(3.999, 2.999)
        self.assertFalse(terrain.isOutsideBounds(inside))
        self.assertEqual(terrain.getTextureID(inside), 5)
        self.assertTrue(terrain.getIsNavigable(inside))

    def test_single_values_by_vertex_and_cell(self):
        terrain = oe.Heightmap(self.window, oe.iVec2(3, 2))
        red = oe.Color(255, 0, 0, 255)
        terrain.setColor(oe.iVec2(2, 1), red)
        terrain.setTextureID(oe.iVec2(2, 1), 7)
        terrain.setIsNavigable(oe.iVec2(2, 1), False)
        terrain.setHeight(oe.iVec2(3, 2), 9.0)  # the far corner vertex exists
        self.assertEqual(terrain.getColor(oe.Vec2(2.9, 1.9)), red)
        self.assertEqual(terrain.getTextureID(oe.Vec2(2, 1)), 7)
        self.assertFalse(terrain.getIsNavigable(oe.Vec2(2.5, 1.5)))
        self.assertEqual(terrain.getTextureIDs()[2 * 2 + 1], 7)
        self.assertEqual(terrain.getHeights()[-1], 9.0)
        self.assertEqual(terrain.getHeight(oe.Vec2(3, 2)), 0.0)  # but no position reads it
        # Writes outside the grid are ignored.
        for vertex in [(4, 0), (0, 3), (-1, 0)]:
            terrain.setHeight(oe.iVec2(*vertex), 5.0)
            terrain.setColor(oe.iVec2(*vertex), red)
        terrain.setTextureID(oe.iVec2(3, 0), 1)
        terrain.setIsNavigable(oe.iVec2(0, 2), False)
        self.assertEqual(terrain.getHeights().count(5.0), 0)
        self.assertEqual(terrain.getTextureIDs().count(1), 0)
        self.assertEqual(terrain.getNavigation().count(False), 1)


class EditTest(HeightmapCase):
    def test_lists_and_vectors_are_copies(self):
        terrain = oe.Heightmap(self.window, oe.iVec2(2, 2))
        terrain.getHeights()[0] = 5.0
        terrain.getTextureIDs()[0] = 3
        terrain.getNavigation()[0] = False
        terrain.getColors()[0].r = 1
        terrain.originOffset.x = 4.0
        self.assertEqual(terrain.getHeights()[0], 0.0)
        self.assertEqual(terrain.getTextureIDs()[0], -1)
        self.assertTrue(terrain.getNavigation()[0])
        self.assertEqual(terrain.getColors()[0].r, 64)
        self.assertEqual(xyz(terrain.originOffset), (0.0, 0.0, 0.0))

    def test_whole_arrays(self):
        terrain = oe.Heightmap(self.window, oe.iVec2(2, 1))
        colors = [oe.Color(10 * k, 0, 0, 255) for k in range(6)]
        terrain.setHeights((1, 2, 3, 4, 5, 6))  # any sequence
        terrain.setColors(colors)
        terrain.setTextureIDs([4, -1])
        terrain.setNavigation([False, True])
        self.assertEqual(terrain.getHeights(), [1, 2, 3, 4, 5, 6])
        self.assertEqual([c.r for c in terrain.getColors()], [0, 10, 20, 30, 40, 50])
        self.assertEqual(terrain.getTextureIDs(), [4, -1])
        self.assertEqual(terrain.getNavigation(), [False, True])

    def test_wrong_lengths_are_refused_and_leave_the_map_unchanged(self):
        terrain = oe.Heightmap(self.window, oe.iVec2(10, 10))
        cases = [
            (terrain.setHeights, [1.0] * 120, ValueError, "Wrong size of heights, expected size 121, got 120"),
            (terrain.setColors, [oe.Color(0, 0, 0, 0)] * 122, ValueError,
             "Wrong size of colors, expected size 121, got 122"),
            (terrain.setTextureIDs, [], ValueError, "Wrong size of texture IDs, expected size 100, got 0"),
            (terrain.setNavigation, [False] * 99, ValueError, "Wrong size of navigation, expected size 100, got 99"),
        ]
        for setter, value, error, message in cases:
            with self.subTest(setter=setter.__name__):
                with self.assertRaises(error) as caught:
                    setter(value)
                self.assertEqual(str(caught.exception), message)
        self.assertEqual(terrain.getHeights(), [0.0] * 121)
        self.assertEqual([rgba(c) for c in terrain.getColors()], [GREEN] * 121)
        self.assertEqual(terrain.getTextureIDs(), [-1] * 100)
        self.assertEqual(terrain.getNavigation(), [True] * 100)

    def test_properties(self):
        terrain = oe.Heightmap(self.window, oe.iVec2(2, 2))
        self.assertFalse(terrain.wireframe)
        self.assertFalse(terrain.noNormalInShader)
        self.assertTrue(terrain.smoothNormals)
        self.assertFalse(terrain.smoothColors)
        terrain.wireframe = True
        terrain.noNormalInShader = True
        terrain.smoothNormals = False
        terrain.smoothColors = True
        terrain.originOffset = oe.Vec3(1, 2, 3)
        self.assertTrue(terrain.wireframe and terrain.noNormalInShader and terrain.smoothColors)
        self.assertFalse(terrain.smoothNormals)
        self.assertEqual(xyz(terrain.originOffset), (1.0, 2.0, 3.0))
        with self.assertRaises(AttributeError):
            terrain.maxCoord = oe.Vec2(1, 1)


class ResizeTest(HeightmapCase):
    def test_crop(self):
        heights = grid((10, 10), lambda x, y: 100 * x + y)
        ids = [10 * x + y for x in range(10) for y in range(10)]
        terrain = oe.Heightmap(self.window, oe.iVec2(10, 10), heights, ids)
        terrain.resize(oe.iVec4(2, 2, 4, 4))
        self.assertEqual(terrain.getNbVertices(), oe.iVec2(5, 5))
        self.assertEqual(terrain.getHeights(), grid((4, 4), lambda x, y: 100 * (x + 2) + y + 2))
        self.assertEqual(terrain.getTextureIDs(), [10 * (x + 2) + y + 2 for x in range(4) for y in range(4)])

    def test_grow_keeps_the_origin(self):
        terrain = oe.Heightmap(self.window, oe.iVec2(1, 1), [1, 2, 3, 4], [6])
        terrain.setIsNavigable(oe.iVec2(0, 0), False)
        terrain.resize(oe.iVec2(2, 1))
        self.assertEqual(terrain.getHeights(), [1, 2, 3, 4, 0, 0])
        self.assertEqual(terrain.getTextureIDs(), [6, -1])
        self.assertEqual(terrain.getNavigation(), [False, True])
        self.assertEqual([rgba(c) for c in terrain.getColors()], [GREEN] * 6)

    def test_no_cells_and_negative_sizes(self):
        terrain = oe.Heightmap(self.window, oe.iVec2(3, 3))
        for size in [oe.iVec2(-1, 2), oe.iVec4(0, 0, 2, -1)]:
            with self.subTest(size=size):
                with self.assertRaises(ValueError):
                    terrain.resize(size)
                self.assertEqual(terrain.getNbCells(), oe.iVec2(3, 3))
        terrain.resize(oe.iVec2(0, 0))
        self.assertEqual(terrain.getNbVertices(), oe.iVec2(1, 1))
        self.assertTrue(terrain.isOutsideBounds(oe.Vec2(0, 0)))
        self.assertEqual(terrain.maxCoord, oe.Vec2(0, 0))

    def test_sizes_beyond_the_limits_are_refused_before_anything_changes(self):
        # 240 bytes of vertex buffer per cell: at most 16384 cells a side and
        # 2048 x 2048 in all. (65535, 255) used to crash inside the driver.
        limit = "the number of cells must be at most 16384 on each side and 4194304 (2048 x 2048) in total"
        terrain = self.window.create(oe.Heightmap, oe.iVec2(3, 2), grid((3, 2), lambda x, y: x + y))
        before = terrain.getHeights()
        for size in [oe.iVec2(65535, 255), oe.iVec2(16385, 1), oe.iVec2(1, 16385), oe.iVec2(2049, 2048),
                     oe.iVec2(4096, 65535)]:
            with self.subTest(size=size):
                for make in (lambda: oe.Heightmap(self.window, size),
                             lambda: self.window.create(oe.Heightmap, size, [])):
                    with self.assertRaises(ValueError) as caught:
                        make()
                    self.assertIn(limit, str(caught.exception))
                for form in (size, oe.iVec4(1, 1, size.x, size.y)):
                    with self.assertRaises(ValueError) as caught:
                        terrain.resize(form)
                    self.assertIn(limit, str(caught.exception))
                    self.assertEqual(terrain.getNbCells(), oe.iVec2(3, 2))
                    self.assertEqual(terrain.getHeights(), before)
        self.assertEqual(self.window.getElements(), [terrain])
        self.window.run(1)  # the untouched map still draws

    def test_largest_thin_grid_is_made(self):
        terrain = oe.Heightmap(self.window, oe.iVec2(16384, 1))
        self.assertEqual(terrain.getNbVertices(), oe.iVec2(16385, 2))
        terrain.resize(oe.iVec2(1, 16384))
        self.assertEqual(terrain.getNbCells(), oe.iVec2(1, 16384))

    def test_after_the_window_ran(self):
        # The window is closed, but the GL context lives on with the Context: the map is rebuilt.
        terrain = oe.Heightmap(self.window, oe.iVec2(2, 2))
        self.window.run(0)
        terrain.resize(oe.iVec2(4, 4))
        self.assertEqual(terrain.getNbCells(), oe.iVec2(4, 4))
        self.assertEqual(terrain.getHeight(oe.Vec2(1, 1)), 0.0)


class NormalTest(HeightmapCase):
    def test_plane_and_border(self):
        terrain = oe.Heightmap(self.window, oe.iVec2(4, 3), grid((4, 3), lambda x, y: x))
        r = math.sqrt(0.5)
        for vertex in [(2, 1), (0, 0), (4, 3)]:
            with self.subTest(vertex=vertex):
                n = terrain.getVertexNormal(oe.iVec2(*vertex))
                self.assertAlmostEqual(n.x, -r, places=5)
                self.assertAlmostEqual(n.y, 0.0, places=6)
                self.assertAlmostEqual(n.z, r, places=5)
        cell = terrain.getCellNormal(oe.Vec2(1.5, 2.5))
        self.assertAlmostEqual(cell.x, -2 / 3, places=5)
        self.assertAlmostEqual(cell.z, 2 / 3, places=5)
        self.assertEqual(xyz(terrain.getVertexNormal(oe.iVec2(5, 0))), (0.0, 0.0, 1.0))

    def test_normals_follow_the_next_build(self):
        terrain = oe.Heightmap(self.window, oe.iVec2(2, 2))
        terrain.setHeight(oe.iVec2(2, 1), 2.0)
        self.assertEqual(xyz(terrain.getVertexNormal(oe.iVec2(1, 1))), (0.0, 0.0, 1.0))
        terrain.resize(terrain.getNbCells())  # rebuilds at once
        n = terrain.getVertexNormal(oe.iVec2(1, 1))
        self.assertAlmostEqual(n.x, -0.8944, places=4)
        self.assertAlmostEqual(n.z, 0.4472, places=4)


class TextureTest(HeightmapCase):
    def test_load_once_per_path(self):
        terrain = oe.Heightmap(self.window, oe.iVec2(2, 2))
        self.assertIsNone(terrain.getTexture(oe.Vec2(-5, -5)))
        path = self.png("tile.png", make_textures.checker(8, 2))
        self.assertEqual(terrain.loadTexture(path), 0)
        self.assertEqual(terrain.loadTexture(path), 0)
        self.assertEqual(terrain.loadTexture(os.path.join(self.folder, ".", "tile.png")), 1)
        texture = terrain.getTexture(0)
        self.assertIsInstance(texture, oe.Texture)
        self.assertEqual(texture.filePath, path)
        self.assertEqual(terrain.getTexture(oe.Vec2(-5, -5)).filePath, path)  # outside: id 0
        self.assertIsNone(terrain.getTexture(oe.Vec2(0.5, 0.5)))  # id -1
        for index in (-1, 2):
            self.assertIsNone(terrain.getTexture(index))
        with self.assertRaises(RuntimeError):
            terrain.loadTexture(os.path.join(self.folder, "missing.png"))
        self.assertIsNone(terrain.getTexture(2))


# ---------------------------------------------------------------------------
# What the window shows, read back with xwd while the window runs.

PICTURE_SIZE = (176, 176)
CAMERA_AIM = (4.0, 1.25)
CAMERA_HEIGHT = 13.0


def picture_scene(folder):
    """Two maps seen from straight above, run for a while and screenshotted; returns the xwd bytes.

    Map A (8 x 6 cells at the origin, lit): red level cells (x < 2), textured cells (2 <= x < 4) and a
    grey ridge, level at 4 <= x < 5, rising towards +x up to x = 7 and falling after it. Map B (4 x 2
    cells drawn at (4, -3.5), wireframe, no lighting): the same ridge profile.
    """
    context = oe.Context()
    window = oe.Window_(oe.iVec2(*PICTURE_SIZE))
    profile = (0, 0, 0, 0, 0, 0, 1, 2, 1)
    ids = [0 if 2 <= x < 4 else -1 for x in range(8) for y in range(6)]
    lit = window.create(oe.Heightmap, oe.iVec2(8, 6), grid((8, 6), lambda x, y: profile[x]), ids)
    lit.setColors([oe.Color(200, 40, 40, 255) if x < 2 else oe.Color(150, 150, 150, 255)
                   for x in range(9) for y in range(7)])
    lit.smoothNormals = False
    # Top image row is texture row 0: red, blue / green, white.
    texture = os.path.join(folder, "quad.png")
    make_textures.write_png(texture, 2, 2, [[(255, 0, 0, 255), (0, 0, 255, 255)], [(0, 255, 0, 255), (255, 255, 255, 255)]])
    assert lit.loadTexture(texture) == 0
    lines = window.create(oe.Heightmap, oe.iVec2(4, 2), grid((4, 2), lambda x, y: profile[x + 4]))
    lines.setColors([oe.Color(150, 150, 150, 255)] * 15)
    lines.originOffset = oe.Vec3(4, -3.5, 0)
    lines.wireframe = True
    lines.noNormalInShader = True
    camera = window.camera
    camera.lerpTimeMs = 0
    camera.targetPosition = oe.Vec3(CAMERA_AIM[0], CAMERA_AIM[1], CAMERA_HEIGHT)
    camera.targetDirection = oe.Vec3(0, 0, -1)
    camera.targetUpVector = oe.Vec3(0, 1, 0)
    shot = capture_while_running(window, PICTURE_SIZE)
    del window, lit, lines
    gc.collect()
    del context
    return shot


class PictureTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # A window has run (and made its GL context) before this one: the
        # scene must still be drawn right in the second window's context.
        context = oe.Context()
        first = oe.Window_(oe.iVec2(64, 48))
        first.run(2)
        del first, context
        gc.collect()
        folder = tempfile.mkdtemp(prefix="orvo_heightmap_picture_")
        try:
            cls.shot = picture_scene(folder)
        finally:
            shutil.rmtree(folder)

    def at(self, x, y, z=0.0):
        """The pixel showing world point (x, y, z) under the straight-down camera (fov 45)."""
        scale = (CAMERA_HEIGHT - z) * math.tan(math.radians(22.5))
        w, h = PICTURE_SIZE
        px = int(((x - CAMERA_AIM[0]) / scale * 0.5 + 0.5) * w)
        py = int((0.5 - (y - CAMERA_AIM[1]) / scale * 0.5) * h)
        return self.shot.pixel(px, py)

    def assertColorNear(self, actual, expected, tolerance):
        self.assertTrue(all(abs(a - e) <= tolerance for a, e in zip(actual, expected)),
                        "%s is not within %d of %s" % (actual, tolerance, expected))

    def test_level_cells_show_their_vertex_colour(self):
        for point in [(0.5, 0.5), (1.5, 4.5)]:
            self.assertColorNear(self.at(*point), (200, 40, 40), 1)
        self.assertColorNear(self.at(4.5, 3.0), (150, 150, 150), 1)

    def test_textures_repeat_once_per_cell(self):
        for x, y in [(2, 0), (3, 4)]:
            with self.subTest(cell=(x, y)):
                self.assertColorNear(self.at(x + 0.25, y + 0.25), (255, 0, 0), 30)
                self.assertColorNear(self.at(x + 0.75, y + 0.25), (0, 0, 255), 30)
                self.assertColorNear(self.at(x + 0.25, y + 0.75), (0, 255, 0), 30)
                self.assertColorNear(self.at(x + 0.75, y + 0.75), (255, 255, 255), 30)

    def test_slopes_are_shaded(self):
        # Under a high sun towards +x+y: the side rising along +x faces away from it and is much
        # darker than level ground, the side falling along +x faces it and is only a little darker.
        self.assertColorNear(self.at(6.5, 3.0, 1.5), (97, 97, 97), 4)
        self.assertColorNear(self.at(7.5, 3.0, 1.5), (141, 141, 141), 4)

    def test_wireframe_without_lighting(self):
        # Inside a triangle: background. Along a cell's diagonal: the line, in its unlit colour.
        self.assertEqual(self.at(4.3, -3.2), (0, 0, 0))
        diagonal = [self.at(6 + t / 20, -3.5 + 1 - t / 20, 1 + t / 20) for t in range(2, 19)]
        self.assertIn((150, 150, 150), diagonal)

    def test_background_outside_the_maps(self):
        self.assertEqual(self.at(2.0, -2.0), (0, 0, 0))


if __name__ == "__main__":
    unittest.main()
