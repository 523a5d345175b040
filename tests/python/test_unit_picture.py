"""What units look like on screen: a sprite stands where its position
projects, palette texels show their colours, player-colour texels the player
colour and shadow texels a translucent dark over the ground."""
import gc
import math
import os
import shutil
import tempfile
import unittest

import orvoengine as oe
import slp_writer
from testkit.screen import capture_while_running

SIZE = (200, 200)
GROUND = (90, 90, 90)
PALETTE_INDEX = 100
PLAYER_BYTE = 9  # decoded as 8: the brightest shade, the player colour itself
PLAYER_COLOUR = (41, 92, 242)  # the shader's player colour, 0.16, 0.36, 0.95
SHADOW_ALPHA = 0.45


def sprite_grid():
    """12 x 20 pixels: ten rows of a palette colour, six of player colour,
    four of shadow."""
    rows = []
    for y in range(20):
        if y < 10:
            cell = PALETTE_INDEX
        elif y < 16:
            cell = slp_writer.player(PLAYER_BYTE)
        else:
            cell = slp_writer.SHADOW
        rows.append([cell] * 12)
    return rows


def project(point, eye, forward, up, fov=45.0, size=SIZE):
    """Window pixel (x right, y down) of a world point for a camera with the
    engine's look-at and perspective."""
    f = normalise(forward)
    s = normalise(cross(f, up))
    u = cross(s, f)
    d = [p - e for p, e in zip(point, eye)]
    x, y, z = dot(d, s), dot(d, u), -dot(d, f)
    h = math.tan(math.radians(fov) / 2)
    aspect = size[0] / size[1]
    ndc_x = x / (-z * h * aspect)
    ndc_y = y / (-z * h)
    return ((ndc_x + 1) / 2 * size[0], (1 - ndc_y) / 2 * size[1])


def normalise(v):
    n = math.sqrt(dot(v, v))
    return [c / n for c in v]


def dot(a, b):
    return sum(x * y for x, y in zip(a, b))


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


class UnitPictureTest(unittest.TestCase):
    eye = (10.0, 0.0, 1.0)
    forward = (0.0, 1.0, 0.0)
    up = (0.0, 0.0, 1.0)
    unit_position = (10.0, 10.0)

    @classmethod
    def setUpClass(cls):
        folder = tempfile.mkdtemp(prefix="orvo_unit_picture_")
        try:
            path = os.path.join(folder, "figure.slp")
            slp_writer.write_slp(path, [slp_writer.frame_from_grid(sprite_grid(), hotspot=(6, 20))])
            palette = slp_writer.read_palette(
                os.path.join(os.environ["ORVO_SOURCE_PATH"], "res", "palettes", "Standard_Graphics.pal"))
            cls.palette_colour = palette[PALETTE_INDEX][:3]

            context = oe.Context()
            window = oe.Window_(oe.iVec2(*SIZE))
            ground = window.create(oe.Heightmap, oe.iVec2(20, 20))
            ground.setColors([oe.Color(*GROUND, 255)] * (21 * 21))
            units = window.create(oe.UnitManager, ground)
            units.baseUnitSizeFactor = 0.1
            asset = oe.UnitAsset(path)
            units.create(oe.Unit, asset, oe.Vec2(*cls.unit_position))
            camera = window.camera
            camera.targetPosition = oe.Vec3(*cls.eye)
            camera.targetDirection = oe.Vec3(*cls.forward)
            camera.targetUpVector = oe.Vec3(*cls.up)
            cls.shot = capture_while_running(window, SIZE, steps=60)
            del window, ground, units, asset
            gc.collect()
            del context
            gc.collect()
        finally:
            shutil.rmtree(folder)

    def pixel_at(self, offset_x, z):
        """The pixel showing the point of the sprite plane at world height z,
        offset_x world units right of the unit's position."""
        x, y = project((self.unit_position[0] + offset_x, self.unit_position[1], z), self.eye, self.forward,
                       self.up)
        return self.shot.pixel(int(x), int(y))

    def assertColorNear(self, actual, expected, tolerance=2):
        self.assertTrue(all(abs(a - e) <= tolerance for a, e in zip(actual, expected)),
                        "%s is not within %d of %s" % (actual, tolerance, expected))

    def test_palette_texels_stand_where_the_position_projects(self):
        # Sprite 12 x 20 pixels at 0.1 world units each, anchored at the
        # middle of its bottom edge: x from -0.6 to 0.6, z from 0 to 2; the
        # palette rows are z 1 to 2.
        for offset_x, z in [(0.0, 1.5), (-0.5, 1.9), (0.5, 1.1)]:
            with self.subTest(offset=offset_x, z=z):
                self.assertColorNear(self.pixel_at(offset_x, z), self.palette_colour)

    def test_outside_the_sprite(self):
        self.assertEqual(self.pixel_at(0.0, 2.3), (0, 0, 0))   # above: the sky of the empty scene
        self.assertEqual(self.pixel_at(0.8, 1.5), (0, 0, 0))   # to the right
        self.assertColorNear(self.pixel_at(0.9, 0.2), GROUND)  # the ground behind, right of it

    def test_player_colour_texels(self):
        for offset_x, z in [(0.0, 0.7), (-0.4, 0.5)]:
            with self.subTest(offset=offset_x, z=z):
                self.assertColorNear(self.pixel_at(offset_x, z), PLAYER_COLOUR)

    def test_shadow_texels_darken_the_ground(self):
        expected = tuple(round(c * (1 - SHADOW_ALPHA)) for c in GROUND)
        for offset_x, z in [(0.0, 0.2), (0.3, 0.1)]:
            with self.subTest(offset=offset_x, z=z):
                self.assertColorNear(self.pixel_at(offset_x, z), expected)


if __name__ == "__main__":
    unittest.main()
