"""Several windows in one process: each one draws its own scene with the process's one GL context,
whenever it was made, and a camera or texture taken from one window to the next behaves."""
import gc
import os
import tempfile
import unittest

import make_textures
import orvoengine as oe

from testkit.cases import ContextTestCase
from testkit.children import run_child
from testkit.screen import capture_while_running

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


class SeveralWindowsCase(ContextTestCase):
    def assertShowsTerrain(self, shot, size, label):
        centre = shot.pixel(size[0] // 2, size[1] // 2)
        self.assertTrue(all(abs(a - b) <= 2 for a, b in zip(centre, RED)),
                        "%s shows %s at its centre instead of the terrain %s" % (label, centre, RED))


class WindowsInSequenceTest(SeveralWindowsCase):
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

    def test_unit_asset_loaded_for_an_ended_window_draws_in_the_next(self):
        first = oe.Window_(place((64, 48)))
        asset = oe.UnitAsset(oe.Color(0, 255, 0), oe.iVec2(10, 20))
        asset.load()
        first.run(1)
        del first
        gc.collect()
        size = (96, 72)
        second = terrain_window(size)
        units = second.create(oe.UnitManager, second.getElements()[0])
        units.baseUnitSizeFactor = 0.2  # 2 x 4 cells
        units.create(oe.Unit, asset, oe.Vec2(4, 4))
        camera = second.camera  # south of the map, looking north and down at the unit
        camera.targetPosition = oe.Vec3(4.0, -4.0, 4.0)
        camera.targetDirection = oe.Vec3(0, 1, -0.35)
        camera.targetUpVector = oe.Vec3(0, 0, 1)
        shot = capture_while_running(second, size, steps=40)
        green = [(x, y) for x in range(size[0]) for y in range(size[1])
                 if shot.pixel(x, y)[1] > 150 and shot.pixel(x, y)[0] < 100]
        self.assertGreater(len(green), 20, "the unit is not drawn")


# A red terrain window with a UI whose panel draws markdown and, once a callback has made it, a texture;
# `NEST` is what a callback does with another window. The picture is taken after the callback ran: the
# terrain must show where the UI's window is not (top left), the UI where it is (bottom right).
NESTED_RUN = """
    import gc, orvoengine as oe
    from testkit.screen import capture_while_running
    from test_several_windows import RED, aim_down

    context = oe.Context()
    size = (140, 100)
    window = oe.Window_(oe.iVec4(10, 10, *size))
    terrain = window.create(oe.Heightmap, oe.iVec2(8, 8))
    terrain.setColors([oe.Color(*RED, 255)] * 81)
    aim_down(window.camera)
    events = window.create(oe.EventManager_)
    ui = window.create(oe.UIManager_)
    made = []

    class Panel(oe.UIElement):
        def buildFrame(self):
            ui.markdown("# Title\\nsome text")
            if made:
                oe.image(made[0], oe.Vec2(8, 8))
            {in_frame}

    ui.create(Panel)

    def nest():
        {nest}

    def texture():
        made.append(oe.Texture({path!r}))

    {before}
    {hook}
    shot = capture_while_running(window, size, steps=40)
    print("done", bool(made), *["%d,%d,%d" % shot.pixel(x, y) for x, y in ((5, 5), (130, 90))], flush=True)
"""

NESTS = {
    "run": "oe.Window_(oe.iVec2(100, 80)).run(3)",
    "run of a window with a GL context of its own": "own.run(3)",
    "drop": "oe.Window_(oe.iVec2(100, 80)); gc.collect()",
}

HOOKS = {
    # The script: a listener runs another window before the UI's first frame.
    "listener": """
    class Nest(oe.EventListener_):
        def handleEvent_(self, window, event):
            self.delete()
            nest()
            texture()
            return False
    events.create(Nest)""",
    "simulation timer": "window.create(oe.TimerManager).addTimer(lambda: (nest(), texture()), 0.0, False)",
    "UI frame": "",
}


class NestedRunTest(SeveralWindowsCase):
    def test_a_window_run_or_dropped_in_a_callback_leaves_the_running_window_drawing(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "tile.png")
            make_textures.write_png(path, 4, 4, [[(20, 200, 20, 255)] * 4] * 4, alpha=True)
            for nest_name, nest in NESTS.items():
                for hook_name, hook in HOOKS.items():
                    with self.subTest(nest=nest_name, hook=hook_name):
                        self.check_nested(nest_name, nest, hook_name, hook, path)

    def check_nested(self, nest_name, nest, hook_name, hook, path):
        before = ""
        if nest_name == "run of a window with a GL context of its own":
            # A run forgets the context it shared with the UI's window: `own` makes another.
            before = "first = oe.Window_(oe.iVec2(64, 48)); first.run(1); own = oe.Window_(oe.iVec2(90, 70))"
        in_frame = ""
        if hook_name == "UI frame":
            in_frame = "if not hasattr(Panel, 'nested'): Panel.nested = True; nest(); texture()"
        child = run_child(NESTED_RUN.format(before=before, nest=nest, hook=hook.strip(), in_frame=in_frame,
                                            path=path))
        self.assertEqual(child.process.returncode, 0, child.describe())
        done = [line for line in child.lines if line.startswith("done ")]
        self.assertEqual(len(done), 1, child.describe())
        made, terrain, interface = done[0].split()[1:]
        terrain, interface = [tuple(int(c) for c in pixel.split(",")) for pixel in (terrain, interface)]
        self.assertEqual(made, "True", child.describe())
        self.assertTrue(all(abs(a - b) <= 2 for a, b in zip(terrain, RED)), "terrain shows %s" % (terrain,))
        self.assertNotEqual(interface, terrain, "the UI did not draw over the terrain")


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
