"""What a window takes and gives back over a game's life in one process: its SDL window, the GL objects of
its scene (the GL context itself stays until the last Context goes), and the UI layer of a UI manager
drawing in it, however the manager was made."""
import ctypes
import gc
import os
import textwrap
import threading
import unittest

import orvoengine as oe
from testkit.cases import ContextTestCase, FolderTestCase
from testkit.children import run_child
from testkit.screen import capture_while_running

SDL = ctypes.CDLL("libSDL2-2.0.so.0")
SDL.SDL_GetWindowID.argtypes = [ctypes.c_void_p]
SDL.SDL_GetWindowID.restype = ctypes.c_uint32
SDL.SDL_GetWindowFromID.argtypes = [ctypes.c_uint32]
SDL.SDL_GetWindowFromID.restype = ctypes.c_void_p

SANITIZED = os.environ.get("ORVO_SANITIZED") == "1"
TERRAIN = (60, 150, 220)

# One window of a game: terrain, units and a UI drawing markdown, run for a few steps.
SCENE = """
    import gc, orvoengine as oe

    def rss_mb():
        with open("/proc/self/status") as status:
            return int([l for l in status if l.startswith("VmRSS")][0].split()[1]) // 1024

    def play(steps=5):
        window = oe.Window_(oe.iVec2(320, 240))
        terrain = window.create(oe.Heightmap, oe.iVec2(32, 32))
        units = window.create(oe.UnitManager, terrain)
        asset = oe.UnitAsset(oe.Color(200, 40, 40), oe.iVec2(10, 20))
        for k in range(10):
            units.create(oe.Unit, asset, oe.Vec2(4 + k, 4))
        ui = window.create(oe.UIManager_)

        class Panel(oe.UIElement):
            def buildFrame(self):
                ui.markdown("# Squad\\n* some **bold** text\\n* and *more*")

        ui.create(Panel)
        window.run(steps)
        del window, terrain, units, asset, ui, Panel
        gc.collect()
"""


def sdl_window_id(window):
    return SDL.SDL_GetWindowID(window.getSDLWindow())


def sdl_window_exists(window_id):
    return bool(SDL.SDL_GetWindowFromID(window_id))


class MemoryTest(unittest.TestCase):
    def test_windows_in_sequence_keep_memory_flat_and_a_context_gives_back_what_it_took(self):
        # 20 windows in a row under one Context, then two more Contexts of 5 windows each; every
        # figure is printed as it is taken (the lines are also the hang guard's progress).
        child = run_child(textwrap.dedent(SCENE) + textwrap.dedent("""
            for cycle in range(3):
                context = oe.Context()
                for i in range(1, (21 if cycle == 0 else 6)):
                    play()
                    print("window", cycle, i, rss_mb(), flush=True)
                del context
                gc.collect()
                print("context", cycle, rss_mb(), flush=True)
        """))
        self.assertEqual(child.process.returncode, 0, child.describe())
        windows = {}
        contexts = {}
        for line in child.lines:
            kind, *numbers = line.split()
            if kind == "window":
                windows[int(numbers[0]), int(numbers[1])] = int(numbers[2])
            elif kind == "context":
                contexts[int(numbers[0])] = int(numbers[1])
        self.assertEqual(len(windows), 30, child.describe())
        self.assertEqual(sorted(contexts), [0, 1, 2], child.describe())
        if SANITIZED:
            return  # the sanitizers' allocator keeps freed memory: only the run itself is checked there
        # Each window used to leave its GL context behind: 4 to 7 MB a window, more with a UI.
        growth = windows[0, 20] - windows[0, 5]
        self.assertLess(growth, 20, "15 more windows took %d MB: %s" % (growth, windows))
        # Whatever a Context's windows took, the next Context's windows find again.
        again = contexts[2] - contexts[0]
        self.assertLess(again, 20, "two more Contexts of 5 windows took %d MB: %s" % (again, contexts))


class DroppedWindowTest(ContextTestCase):
    def test_a_window_dropped_without_running_closes_its_sdl_window(self):
        def bare():
            return oe.Window_(oe.iVec2(64, 48))

        def with_components():
            window = oe.Window_(oe.iVec2(64, 48))
            terrain = window.create(oe.Heightmap, oe.iVec2(8, 8))
            window.create(oe.UnitManager, terrain)
            window.create(oe.TimerManager)
            return window

        def sharing_with_a_live_window():
            self.keep = oe.Window_(oe.iVec2(64, 48))
            return oe.Window_(oe.iVec2(64, 48))

        for make in (bare, with_components, sharing_with_a_live_window):
            with self.subTest(make.__name__):
                window = make()
                window_id = sdl_window_id(window)
                self.assertTrue(sdl_window_exists(window_id))
                del window
                gc.collect()
                self.assertFalse(sdl_window_exists(window_id), "the SDL window is still open")
        # The window that shared its GL context with the dropped one still draws.
        self.keep.run(2)
        self.assertEqual(self.keep.simulationTime, 32)
        del self.keep

    def test_gl_objects_of_a_deleted_context_are_refused_and_released_safely(self):
        first = oe.Window_(oe.iVec2(64, 48))
        texture = oe.Texture()
        asset = oe.UnitAsset(oe.Color(255, 0, 0), oe.iVec2(10, 20))
        asset.load()
        first.run(1)
        del first
        gc.collect()
        del self.context  # the GL context goes with the last Context
        gc.collect()
        self.context = oe.Context()
        second = oe.Window_(oe.iVec2(64, 48))  # a new context, which may hand out the same GL numbers
        heightmap = second.create(oe.Heightmap, oe.iVec2(8, 8))
        units = second.create(oe.UnitManager, heightmap)
        units.create(oe.Unit, asset, oe.Vec2(4, 4))
        with self.assertRaisesRegex(RuntimeError, "context that has ended.*pixels are gone"):
            second.run(5)
        # A third window, drawing while they are released: its terrain and frame buffers, made with the
        # numbers the first context had given them, lose none of their names.
        size = (68, 52)
        third = oe.Window_(oe.iVec2(*size))
        terrain = third.create(oe.Heightmap, oe.iVec2(8, 8))
        terrain.setColors([oe.Color(*TERRAIN, 255)] * 81)
        # A camera of its own, whose frame buffers' textures are made while the default camera's still
        # exist: the texture numbers after those, which the texture and the asset's array have in the first
        # context (deleting those names here would leave the window black).
        camera = oe.Camera()
        third.camera = camera
        camera.lerpTimeMs = 0
        camera.targetPosition = oe.Vec3(4.0, 4.0, 6.0)  # straight above the map: it fills the view
        camera.targetDirection = oe.Vec3(0, 0, -1)
        camera.targetUpVector = oe.Vec3(0, 1, 0)
        del texture, asset
        gc.collect()
        shot = capture_while_running(third, size, steps=40)
        self.assertEqual(third.simulationTime, 40 * 16)
        centre = shot.pixel(size[0] // 2, size[1] // 2)
        self.assertTrue(all(abs(a - b) <= 2 for a, b in zip(centre, TERRAIN)),
                        "the third window shows %s instead of the terrain %s" % (centre, TERRAIN))


def drop_on_another_thread(holder):
    """Drops the references in the list `holder` (the last ones) on a thread of its own."""
    thread = threading.Thread(target=holder.clear)
    thread.start()
    thread.join()


class DroppedOnAnotherThreadTest(FolderTestCase):
    """The last reference to a window may go on any thread (a worker held it, or the cyclic collector ran
    there): the engine's thread closes its SDL window when it next makes a window or runs a frame."""

    def test_the_next_window_or_frame_closes_windows_dropped_on_another_thread(self):
        def by_the_next_window(holder):
            drop_on_another_thread(holder)
            self.later = oe.Window_(oe.iVec2(64, 48))

        def by_the_next_frame(holder):
            host = oe.Window_(oe.iVec2(64, 48))
            frames = []

            def each_frame():  # from the visual update: frames before it have begun with their checks
                frames.append(None)
                if len(frames) == 2:
                    drop_on_another_thread(holder)
                elif len(frames) == 4:
                    host.close()

            timers = host.create(oe.TimerManager)
            timers.addAbsoluteTimer(each_frame, 0.0, True)
            host.run(3000)  # a hang guard: the callback closes it at its fourth frame
            self.assertEqual(len(frames), 4)

        def made(count, with_terrain=False):
            windows = [oe.Window_(oe.iVec2(64, 48)) for _ in range(count)]  # all in one GL context
            if with_terrain:
                for window in windows:
                    terrain = window.create(oe.Heightmap, oe.iVec2(8, 8))
                    window.create(oe.UnitManager, terrain)
            return windows

        cases = [("one window, then a window", 1, False, by_the_next_window),
                 ("twelve windows with terrain and units, then a window", 12, True, by_the_next_window),
                 ("one window, during a run", 1, False, by_the_next_frame),
                 ("three windows, during a run", 3, True, by_the_next_frame)]
        for name, count, with_terrain, close in cases:
            with self.subTest(name):
                holder = made(count, with_terrain)
                ids = [sdl_window_id(window) for window in holder]
                self.assertTrue(all(sdl_window_exists(i) for i in ids))
                close(holder)
                self.assertEqual(holder, [])
                self.assertEqual([i for i in ids if sdl_window_exists(i)], [], "SDL windows still open")
                self.later = None
                gc.collect()

    def test_a_ui_of_a_window_dropped_on_another_thread_lets_go(self):
        window = oe.Window_(oe.iVec2(200, 150))
        ui = oe.UIManager_(window)  # made with its constructor: the script holds it, the window does not
        holder = [window]
        del window
        drop_on_another_thread(holder)
        nxt = oe.Window_(oe.iVec2(200, 150))
        with self.assertRaisesRegex(RuntimeError, "has let go of the UI"):
            ui.create(oe.UIElement)
        frames = []
        nxt.create(oe.UIManager_).create(Recorder, frames)
        nxt.run(3)
        self.assertGreater(len(frames), 0)


class Recorder(oe.UIElement):
    def __init__(self, manager, frames):
        super().__init__(manager)
        self.manager_ = manager
        self.frames = frames

    def buildFrame(self):
        self.manager_.markdown("# Frame\nsome text")
        self.frames.append(True)


class UIManagerLifetimeTest(FolderTestCase):
    def test_a_ui_manager_made_with_its_constructor_lets_go_with_its_window(self):
        def run_it(window):
            window.run(2)

        def drop_it(window):
            pass  # the window goes at the end of the case, without running

        for end in (run_it, drop_it):
            with self.subTest(end.__name__):
                window = oe.Window_(oe.iVec2(200, 150))
                ui = oe.UIManager_(window)
                end(window)
                del window
                gc.collect()
                with self.assertRaisesRegex(RuntimeError, "has let go of the UI"):
                    ui.create(oe.UIElement)
                # The next window makes its own UI, which draws.
                nxt = oe.Window_(oe.iVec2(200, 150))
                frames = []
                nxt.create(oe.UIManager_).create(Recorder, frames)
                nxt.run(3)
                self.assertGreater(len(frames), 0)
                del ui, nxt
                gc.collect()

    def test_an_open_window_gets_a_ui_after_another_window_ran(self):
        first = oe.Window_(oe.iVec2(200, 150))
        second = oe.Window_(oe.iVec2(220, 160))
        third_made_later = []
        first.run(1)  # its run forgets the recorded GL context; the second window is still open
        ui = second.create(oe.UIManager_)
        frames = []
        ui.create(Recorder, frames)
        second.run(3)
        self.assertGreater(len(frames), 0)
        # Made while another window runs, and run after it ended.
        third = oe.Window_(oe.iVec2(240, 170))
        host = oe.Window_(oe.iVec2(200, 150))
        timers = host.create(oe.TimerManager)
        timers.addTimer(lambda: third_made_later.append(third.create(oe.UIManager_)), 0.0, False)
        host.run(3)
        self.assertEqual(len(third_made_later), 1)
        later_frames = []
        third_made_later[0].create(Recorder, later_frames)
        third.run(3)
        self.assertGreater(len(later_frames), 0)
        del timers, ui


if __name__ == "__main__":
    unittest.main()
