"""The terrain selector as scripts use it: construction, the footprint's placement and size, reading
and writing the terrain under it, and, in a real window, following a mouse moved with xdotool and
drawing the footprint translucent over the terrain (read back with xwd)."""
import gc
import math
import os
import shutil
import tempfile
import unittest

import orvoengine as oe
from testkit.cases import ContextTestCase, WindowTestCase
from testkit.screen import find_window, take_screenshot, xdotool

GREEN = (64, 135, 45)
RED = (200, 40, 40)
KEEP = 1.0 - 80.0 / 255.0  # what black at alpha 80 leaves of the colour below


def rgba(color):
    return (color.r, color.g, color.b, color.a)


class SelectorCase(WindowTestCase):
    def setUp(self):
        super().setUp()
        self.terrain = self.window.create(oe.Heightmap, oe.iVec2(10, 10),
                                          [float(100 * x + y) for x in range(11) for y in range(11)])

    def tearDown(self):
        del self.terrain
        super().tearDown()


class ConstructionTest(SelectorCase):
    def test_two_constructors(self):
        one = self.window.create(oe.HeightmapSelector, self.terrain)
        self.assertIsInstance(one, oe.Component)
        self.assertEqual((one.size.x, one.size.y), (1, 1))
        self.assertEqual(rgba(one.color), (0, 0, 0, 80))
        self.assertTrue(one.autoUpdatePointedPos)
        self.assertEqual(len(one.getHeights()), 4)
        sized = self.window.create(oe.HeightmapSelector, self.terrain, oe.iVec2(3, 2))
        self.assertEqual((sized.size.x, sized.size.y), (3, 2))
        self.assertEqual(len(sized.getHeights()), 12)
        self.assertIn(sized, self.window.getElements())

    def test_refused_arguments(self):
        with self.assertRaises(ValueError) as caught:
            self.window.create(oe.HeightmapSelector, None)
        self.assertIn("Invalid Heightmap object", str(caught.exception))
        with self.assertRaises(ValueError):
            self.window.create(oe.HeightmapSelector, self.terrain, oe.iVec2(-1, 2))
        with self.assertRaises(TypeError):
            self.window.create(oe.HeightmapSelector, self.terrain, oe.Vec2(1, 2))
        with self.assertRaises(TypeError):
            oe.HeightmapSelector(self.window, heightmap=self.terrain)
        self.assertEqual(self.window.getElements(), [self.terrain])


    def test_footprints_beyond_the_heightmap_limits_are_refused(self):
        # A footprint is a heightmap of its own, under the same limits; once
        # (4096, 65535) was accepted and getHeights built a list of 268
        # million heights.
        limit = "at most 16384 on each side and 4194304 (2048 x 2048) in total"
        for size in [oe.iVec2(4096, 65535), oe.iVec2(65535, 255), oe.iVec2(2049, 2048)]:
            with self.subTest(size=size):
                with self.assertRaises(ValueError) as caught:
                    self.window.create(oe.HeightmapSelector, self.terrain, size)
                self.assertIn(limit, str(caught.exception))
        self.assertEqual(self.window.getElements(), [self.terrain])
        selector = self.window.create(oe.HeightmapSelector, self.terrain, oe.iVec2(3, 2))
        selector.pointedPos = oe.Vec2(5, 5)
        for size in [oe.iVec2(4096, 65535), oe.iVec2(65535, 255)]:
            with self.subTest(size=size):
                with self.assertRaises(ValueError) as caught:
                    selector.size = size
                self.assertIn(limit, str(caught.exception))
                self.assertEqual((selector.size.x, selector.size.y), (3, 2))
                self.assertEqual((selector.pointedPos.x, selector.pointedPos.y), (5, 5))
                self.assertEqual(len(selector.getHeights()), 12)


class FootprintTest(SelectorCase):
    def setUp(self):
        super().setUp()
        self.selector = self.window.create(oe.HeightmapSelector, self.terrain, oe.iVec2(3, 3))

    def test_placement_and_size(self):
        s = self.selector
        s.pointedPos = oe.Vec2(10.7, 3.2)
        self.assertEqual((s.pointedPos.x, s.pointedPos.y), (10.0, 3.0))
        s.color = oe.Color(0, 0, 255, 128)
        s.size = oe.iVec2(3, 3)
        self.assertEqual(rgba(s.color), (0, 0, 255, 128))
        s.size = oe.iVec2(4, 4)
        self.assertEqual((s.pointedPos.x, s.pointedPos.y), (10.0, 3.0))
        self.assertEqual(rgba(s.color), (0, 0, 0, 80))
        s.size = oe.iVec2(0, 0)
        self.assertEqual((s.pointedPos.x, s.pointedPos.y), (10.0, 3.0))
        self.assertEqual(rgba(s.color), (0, 0, 0, 0))
        with self.assertRaises(ValueError):
            s.size = oe.iVec2(2, -1)
        self.assertEqual((s.size.x, s.size.y), (0, 0))
        for bad in (float("nan"), float("inf")):
            with self.assertRaises(ValueError):
                s.pointedPos = oe.Vec2(bad, 1)
        self.assertEqual((s.pointedPos.x, s.pointedPos.y), (10.0, 3.0))

    def test_heights_under_the_footprint(self):
        s = self.selector
        s.pointedPos = oe.Vec2(9.5, 5.5)  # origin (8, 4): the last column hangs off the map
        heights = s.getHeights()
        expected = [100.0 * (8 + i) + 4 + j if 8 + i <= 10 else 0.0 for i in range(4) for j in range(4)]
        self.assertEqual(heights, expected)
        heights[0] = 12345.0  # a copy
        self.assertEqual(s.getHeights()[0], 804.0)
        s.setHeights([-1.0] * 16)
        self.assertEqual(self.terrain.getHeights()[8 * 11 + 4], -1.0)
        self.assertEqual(self.terrain.getHeights()[10 * 11 + 7], -1.0)
        self.assertEqual(self.terrain.getHeights()[7 * 11 + 4], 704.0)
        before = self.terrain.getHeights()
        with self.assertRaises(ValueError) as caught:
            s.setHeights([0.0] * 15)
        self.assertIn("expected size 16", str(caught.exception))
        self.assertEqual(self.terrain.getHeights(), before)
        # Vertices off the map keep the footprint's own heights.
        self.assertEqual(s.getHeights(), [-1.0] * 16)

    def test_pointed_color(self):
        s = self.selector
        s.size = oe.iVec2(2, 2)
        s.pointedPos = oe.Vec2(6, 6)  # origin (5, 5)
        s.setPointedColor(oe.Color(255, 0, 0))
        colors = [rgba(c) for c in self.terrain.getColors()]
        painted = {(x, y) for x in range(11) for y in range(11) if colors[x * 11 + y] == (255, 0, 0, 255)}
        self.assertEqual(painted, {(5, 5), (5, 6), (6, 5), (6, 6)})


# ---------------------------------------------------------------------------
# In a real window: the mouse, the picture, and edits showing in later frames.

LEFT, TOP = 200, 150
SIZE = 160
CAMERA = (8.0, 8.0, 20.0)  # straight down over a 16 x 16 map


def pixel_of(x, y, z=0.0, size=SIZE):
    """Window pixel showing world point (x, y, z) under the straight-down camera (fov 45)."""
    scale = (CAMERA[2] - z) * math.tan(math.radians(22.5))
    return (int(((x - CAMERA[0]) / scale * 0.5 + 0.5) * size),
            int((0.5 - (y - CAMERA[1]) / scale * 0.5) * size))


class Scene:
    """A visible window over a flat 16 x 16 map, with an event manager (so that SDL follows the
    pointer) and a selector, whose loop runs a script of actions, one per simulation step number.
    Each step switches the speed factor, so that no frame runs more than one step: between steps
    n and n + k at least k frames are drawn, however long a frame takes."""

    def __init__(self, size, script, element=None):
        self.size = size
        self.window = oe.Window_(oe.iVec4(LEFT, TOP, size, size))
        self.window.simulationStepTime = 10
        self.terrain = self.window.create(oe.Heightmap, oe.iVec2(16, 16))
        self.events = self.window.create(oe.EventManager_)
        self.ui = None
        if element is not None:
            # Before the selector, so that ImGui's claim on the mouse is this frame's.
            self.ui = self.window.create(oe.UIManager_)
            self.ui.create(element)
        self.selector = self.window.create(oe.HeightmapSelector, self.terrain)
        self.timers = self.window.create(oe.TimerManager)
        camera = self.window.camera
        camera.lerpTimeMs = 0
        camera.targetPosition = oe.Vec3(*CAMERA)
        camera.targetDirection = oe.Vec3(0, 0, -1)
        camera.targetUpVector = oe.Vec3(0, 1, 0)
        self.script = dict(script)
        self.step = 0
        self.shots = {}
        self.timers.addTimer(self.on_step, 0.0, True)

    def on_step(self):
        self.step += 1
        self.window.simulationSpeedFactor = 1.0 if self.step % 2 else 0.999
        action = self.script.get(self.step)
        if action:
            action()

    def capture(self, name):
        self.shots[name] = take_screenshot(find_window((self.size, self.size)))

    def run(self):
        self.window.run(max(self.script) + 1)

    def close(self):
        del self.window, self.terrain, self.events, self.selector, self.timers, self.ui
        gc.collect()


class WindowTest(ContextTestCase):
    def assertColorNear(self, actual, expected, tolerance=2):
        self.assertTrue(all(abs(a - e) <= tolerance for a, e in zip(actual, expected)),
                        "%s is not within %d of %s" % (actual, tolerance, expected))

    def test_footprint_follows_the_mouse_and_darkens_the_terrain(self):
        target = pixel_of(5.5, 7.5)
        scene = Scene(SIZE, {
            1: lambda: xdotool("mousemove", LEFT + target[0], TOP + target[1]),
            8: lambda: (scene.capture("after"), scene.shots.update(pointed=scene.selector.pointedPos)),
        })
        try:
            xdotool("mousemove", 5, 5)
            scene.run()
            pointed = scene.shots["pointed"]
            self.assertEqual((pointed.x, pointed.y), (5.0, 7.0))
            shot = scene.shots["after"]
            darkened = tuple(c * KEEP for c in GREEN)
            self.assertColorNear(shot.pixel(*pixel_of(5.5, 7.5)), darkened)
            self.assertColorNear(shot.pixel(*pixel_of(5.1, 7.9)), darkened)
            for outside in [(6.5, 7.5), (4.5, 7.5), (5.5, 8.5), (5.5, 6.5)]:
                self.assertColorNear(shot.pixel(*pixel_of(*outside)), GREEN, 1)
        finally:
            scene.close()

    def test_footprint_stays_while_an_imgui_window_has_the_mouse(self):
        # Items built outside any window of their own go to ImGui's fallback window, which
        # stands at (60, 60) in window pixels and reaches past the window's lower right corner.
        class Text(oe.UIElement):
            def buildFrame(self):
                self.manager.markdown("The mouse is the UI's here.\n\n" + "Line of text\n\n" * 6)

        free = pixel_of(2.5, 13.5)   # near the top left corner, off the UI window
        covered = pixel_of(12.5, 3.5)  # near the lower right corner, on it
        self.assertTrue(free[0] < 50 and free[1] < 50 and covered[0] > 70 and covered[1] > 70)
        scene = None

        def start():
            xdotool("mousemove", LEFT + free[0], TOP + free[1])

        def over_the_ui():
            scene.shots["before"] = scene.selector.pointedPos
            # ImGui's SDL back end follows relative moves of the pointer (not warps) under Xvfb.
            xdotool("mousemove_relative", "--", covered[0] - free[0], covered[1] - free[1])

        # ImGui may write its settings file into the current folder: keep it out of the sources.
        folder = tempfile.mkdtemp(prefix="orvo_selector_ui_")
        here = os.getcwd()
        os.chdir(folder)
        scene = Scene(SIZE + 4, {1: start, 8: over_the_ui, 16: lambda: scene.shots.update(after=scene.selector.pointedPos)},
                      element=Text)
        try:
            xdotool("mousemove", 5, 5)
            scene.run()
            before, after = scene.shots["before"], scene.shots["after"]
            self.assertEqual((before.x, before.y), (2.0, 13.0))
            self.assertEqual((after.x, after.y), (2.0, 13.0))
        finally:
            scene.close()
            os.chdir(here)
            shutil.rmtree(folder)

    def test_edits_show_in_the_next_frames(self):
        size = SIZE + 2
        scene = Scene(size, {})
        selector = scene.selector
        scene.terrain.smoothNormals = False  # level cells show their colour exactly
        selector.autoUpdatePointedPos = False
        selector.size = oe.iVec2(2, 2)
        selector.pointedPos = oe.Vec2(4, 4)  # covers cells (3, 3) to (4, 4)

        def edit():
            scene.capture("before")
            selector.setPointedColor(oe.Color(*RED))
            selector.setHeights([2.0] * 9)

        scene.script = {3: edit, 7: lambda: scene.capture("after")}
        try:
            scene.run()
            before, after = scene.shots["before"], scene.shots["after"]
            darkened_green = tuple(c * KEEP for c in GREEN)
            darkened_red = tuple(c * KEEP for c in RED)
            self.assertColorNear(before.pixel(*pixel_of(3.5, 3.5, size=size)), darkened_green)
            # The covered cells are red now, raised to 2, and still under the footprint.
            for cell in [(3.5, 3.5), (4.5, 4.5), (3.5, 4.5)]:
                self.assertColorNear(after.pixel(*pixel_of(*cell, z=2.0, size=size)), darkened_red)
            # A cell next to them slopes up to the raised block and is shaded, no longer level green.
            slope = after.pixel(*pixel_of(2.5, 3.5, z=1.0, size=size))
            self.assertGreater(max(abs(a - b) for a, b in zip(slope, GREEN)), 10, slope)
            self.assertColorNear(before.pixel(*pixel_of(2.5, 3.5, size=size)), GREEN, 1)
        finally:
            scene.close()


if __name__ == "__main__":
    unittest.main()
