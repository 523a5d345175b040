"""Several windows in one process: each one draws its own scene in the GL context it made or reused,
whenever it was made, and a camera or texture taken from one window to the next behaves."""
import gc
import unittest

import orvoengine as oe

from screenshots import capture_while_running

RED = (200, 40, 40)


_next_place = [0]


def place(size):
    """A screen rectangle of `size` beside every window placed before: xwd reads what the screen shows,
    so the windows of one test must not cover each other."""
    x = 10 + 130 * (_next_place[0] % 9)
    y = 10 + 110 * (_next_place[0] // 9 % 8)
    _next_place[0] += 1
    return oe.iVec4(x, y, *size)


def terrain_window(size):
    """A mapped window of `size` whose whole view is a level red map seen from straight above."""
    window = oe.Window_(place(size))
    terrain = window.create(oe.Heightmap, oe.iVec2(8, 8))
    terrain.setColors([oe.Color(*RED, 255)] * 81)
    aim_down(window.camera)
    return window


def aim_down(camera):
    camera.lerpTimeMs = 0
    camera.targetPosition = oe.Vec3(4.0, 4.0, 6.0)
    camera.targetDirection = oe.Vec3(0, 0, -1)
    camera.targetUpVector = oe.Vec3(0, 1, 0)


class SeveralWindowsCase(unittest.TestCase):
    def setUp(self):
        self.context = oe.Context()

    def tearDown(self):
        gc.collect()
        del self.context
        gc.collect()

    def assertShowsTerrain(self, shot, size, label):
        centre = shot.pixel(size[0] // 2, size[1] // 2)
        self.assertTrue(all(abs(a - b) <= 2 for a, b in zip(centre, RED)),
                        "%s shows %s at its centre instead of the terrain %s" % (label, centre, RED))


class ContextPerWindowTest(SeveralWindowsCase):
    def test_windows_made_before_and_after_a_run_ended_all_draw(self):
        sizes = [(96, 72), (100, 76), (104, 80)]
        first = terrain_window(sizes[0])
        second = terrain_window(sizes[1])  # reuses the first window's context
        self.assertShowsTerrain(capture_while_running(first, sizes[0], steps=40), sizes[0], "first")
        third = terrain_window(sizes[2])  # the first run forgot the context: a new one is made
        self.assertShowsTerrain(capture_while_running(second, sizes[1], steps=40), sizes[1], "second")
        self.assertShowsTerrain(capture_while_running(third, sizes[2], steps=40), sizes[2], "third")

    def test_second_window_draws_when_the_first_drew_nothing(self):
        first = oe.Window_(place((64, 48)))
        size = (108, 84)
        second = terrain_window(size)
        first.run(0)
        self.assertShowsTerrain(capture_while_running(second, size, steps=40), size, "second")

    def test_window_made_during_another_run_draws_later(self):
        size = (112, 88)
        first = terrain_window((96, 72))
        made = []
        timers = first.create(oe.TimerManager)
        timers.addTimer(lambda: made.append(terrain_window(size)), 0.05, False)
        first.run(12)
        self.assertEqual(len(made), 1)
        self.assertShowsTerrain(capture_while_running(made[0], size, steps=40), size, "window made in a run")


class MovedBetweenWindowsTest(SeveralWindowsCase):
    def test_camera_of_an_ended_window_draws_and_picks_in_the_next(self):
        # Same size: the camera keeps frame buffers of its size unless they belong to an ended context.
        size = (116, 92)
        first = terrain_window(size)
        first.run(3)
        camera = first.camera
        second = terrain_window(size)
        second.camera = camera
        self.assertIs(second.camera, camera)
        picked = []
        timers = second.create(oe.TimerManager)
        timers.addTimer(lambda: picked.append(camera.screenToWorldPos(oe.iVec2(size[0] // 2, size[1] // 2))),
                        0.3, False)
        self.assertShowsTerrain(capture_while_running(second, size, steps=40), size, "moved camera")
        # The centre of the view is the ground under the camera, not a point of its near plane.
        self.assertEqual(len(picked), 1)
        self.assertAlmostEqual(picked[0].x, 4.0, delta=0.1)
        self.assertAlmostEqual(picked[0].y, 4.0, delta=0.1)

    def test_unit_texture_loaded_under_an_ended_context_is_refused_with_its_cause(self):
        first = oe.Window_(place((64, 48)))
        asset = oe.UnitAsset(oe.Color(255, 0, 0), oe.iVec2(10, 20))
        asset.load()
        first.run(1)
        second = oe.Window_(place((64, 48)))
        heightmap = second.create(oe.Heightmap, oe.iVec2(8, 8))
        units = second.create(oe.UnitManager, heightmap)
        units.create(oe.Unit, asset, oe.Vec2(4, 4))
        with self.assertRaisesRegex(RuntimeError, "context that has ended.*pixels are gone"):
            second.run(5)


class AfterTheRunTest(SeveralWindowsCase):
    def test_picking_after_the_run_raises_like_the_other_window_operations(self):
        window = terrain_window((64, 48))
        camera = window.camera
        picked = []
        timers = window.create(oe.TimerManager)
        timers.addTimer(lambda: picked.append(camera.screenToWorldPos(oe.iVec2(32, 24))), 0.1, False)
        window.run(12)
        self.assertAlmostEqual(picked[0].x, 4.0, delta=0.1)
        with self.assertRaises(RuntimeError) as closed:
            window.windowSize
        with self.assertRaises(RuntimeError) as picking:
            camera.screenToWorldPos(oe.iVec2(32, 24))
        self.assertEqual(str(picking.exception), str(closed.exception))
        self.assertIn("closed", str(picking.exception))


if __name__ == "__main__":
    unittest.main()
