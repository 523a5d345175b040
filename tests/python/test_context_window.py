"""Context start-up and shut-down, the window's construction, properties and
its main loop as seen from a script."""
import ctypes
import gc
import os
import tempfile
import unittest

import make_textures
import orvoengine as oe
from testkit.cases import ContextTestCase
from testkit.children import run_child, run_script

SDL = ctypes.CDLL("libSDL2-2.0.so.0")
SDL.SDL_GetHint.restype = ctypes.c_char_p


def window_position(window):
    x, y = ctypes.c_int(), ctypes.c_int()
    SDL.SDL_GetWindowPosition(ctypes.c_void_p(window.getSDLWindow()), ctypes.byref(x), ctypes.byref(y))
    return x.value, y.value


class ContextTest(unittest.TestCase):
    def test_window_without_context(self):
        with self.assertRaisesRegex(
            RuntimeError,
            "^Trying to create a window without having initialized Orvo, please create a Context object in the "
            "same scope as the window$",
        ):
            oe.Window_()

    def test_display_rect(self):
        context = oe.Context()
        rect = oe.Context.getDisplayRect()
        self.assertEqual((rect.x, rect.y, rect.z, rect.w), (0, 0, 1280, 1024))
        self.assertEqual(oe.Context.getDisplayRect(index=0), rect)
        with self.assertRaises(RuntimeError):
            oe.Context.getDisplayRect(3)
        del context

    def test_dpi_awareness_hint(self):
        script = """
            import ctypes, orvoengine as oe
            sdl = ctypes.CDLL('libSDL2-2.0.so.0'); sdl.SDL_GetHint.restype = ctypes.c_char_p
            c = oe.Context()
            print(sdl.SDL_GetHint(b'SDL_WINDOWS_DPI_AWARENESS').decode())
        """
        out = run_script(script, env={"SDL_WINDOWS_DPI_AWARENESS": None})
        self.assertEqual(out.stdout.strip(), "permonitorv2", out.stderr)
        stdout = run_script(script, env={"SDL_WINDOWS_DPI_AWARENESS": "system"}, check=True).stdout
        self.assertEqual(stdout.strip(), "system")

    def test_log_lines_in_order(self):
        stderr = run_script("""
            import orvoengine as oe
            c = oe.Context()
            w = oe.Window_(oe.iVec2(64, 48))
            w.run(0)
            del w
            del c
        """, check=True).stderr
        lines = ["Initializing Orvo Engine", "Creating window", "Running", "Closing window",
                 "Shutting down Orvo Engine"]
        positions = [stderr.find(line) for line in lines]
        self.assertNotIn(-1, positions, stderr)
        self.assertEqual(positions, sorted(positions), stderr)

    def test_shutting_down_right_after_drawing_work_never_hangs(self):
        # A mipmapped texture leaves GL work queued; the context goes away a
        # moment later. Many rounds in a row in a child process, so that a
        # shutdown that waits forever shows as a failure here: the child
        # prints a line per round, and only a round that never ends fails.
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "tile.png")
            make_textures.write_png(path, 64, 64, [[(200, 100, 50, 255)] * 64] * 64, alpha=True)
            child = run_child(f"""
                import orvoengine as oe
                for round in range(30):
                    context = oe.Context()
                    window = oe.Window_(oe.iVec2(64, 48), 0x8)
                    texture = oe.Texture({path!r})
                    del texture
                    window.run(0)
                    del window, context
                    print("round", round, flush=True)
                print("done")
            """)
        self.assertEqual(child.lines[-1:], ["done"], child.describe())
        self.assertEqual(child.process.returncode, 0, child.describe())

    def test_nested_contexts_keep_sdl_started_until_the_last_goes(self):
        first = oe.Context()
        second = oe.Context()
        window = oe.Window_(oe.iVec2(64, 48))
        del second
        gc.collect()
        # SDL is still started for the first Context's windows.
        window.run(2)
        self.assertEqual(window.simulationTime, 32)
        other = oe.Window_(oe.iVec2(64, 48))
        del first
        gc.collect()
        with self.assertRaisesRegex(RuntimeError, "closed"):
            other.run(1)
        with self.assertRaisesRegex(RuntimeError, "^Trying to create a window without having initialized Orvo"):
            oe.Window_(oe.iVec2(64, 48))
        del other

    def test_a_context_released_during_a_run_shuts_sdl_down_after_it(self):
        # The script lets go of its only Context from a callback: the run
        # goes on and ends as usual, then SDL is shut down.
        child = run_child("""
            import gc, orvoengine as oe
            holder = {"context": oe.Context()}
            window = oe.Window_(oe.iVec2(64, 48))
            timers = window.create(oe.TimerManager)
            timers.addTimer(lambda: holder.clear(), 0.0, False)
            window.run(5)
            gc.collect()
            print("ran", window.simulationTime, flush=True)
            try:
                oe.Window_(oe.iVec2(64, 48))
            except RuntimeError as error:
                print("after:", str(error).split(",")[0])
            context = oe.Context()
            again = oe.Window_(oe.iVec2(64, 48))
            again.run(1)
            print("again", again.simulationTime)
        """)
        self.assertEqual(child.process.returncode, 0, child.describe())
        self.assertEqual(child.lines, ["ran 80", "after: Trying to create a window without having initialized Orvo", "again 16"],
                         child.describe())

    def test_windows_of_an_ended_context_are_closed(self):
        context = oe.Context()
        window = oe.Window_(oe.iVec2(64, 48))
        del context
        gc.collect()
        context = oe.Context()
        for operation in (lambda: window.run(1), lambda: window.windowSize, window.getSDLWindow):
            with self.subTest(operation=operation):
                with self.assertRaisesRegex(RuntimeError, "closed"):
                    operation()
        del window, context

    def test_context_can_be_made_again(self):
        for _ in range(2):
            context = oe.Context()
            window = oe.Window_(oe.iVec2(64, 48))
            window.run(1)
            del window
            del context
            gc.collect()


class WindowTest(ContextTestCase):
    def test_default_size_and_zoom(self):
        window = oe.Window_()
        self.assertEqual(window.dpiZoom, 1.0)
        self.assertEqual(window.windowSize, oe.iVec2(1024, 768))
        self.assertEqual(window.camera.getViewportSize, oe.iVec2(1024, 768))

    def test_constructors(self):
        cases = [
            (lambda: oe.Window_(oe.iVec2(800, 600)), (800, 600), None),
            (lambda: oe.Window_(windowSize=oe.iVec2(320, 200), windowFlags=0), (320, 200), None),
            (lambda: oe.Window_(oe.iVec4(10, 20, 640, 480)), (640, 480), (10, 20)),
            (lambda: oe.Window_(windowScreenRect=oe.iVec4(30, 40, 200, -1)), (200, 768), (30, 40)),
        ]
        for make, size, position in cases:
            with self.subTest(size=size, position=position):
                window = make()
                self.assertEqual(window.windowSize, oe.iVec2(*size))
                if position:
                    self.assertEqual(window_position(window), position)

    def test_rejected_constructor_arguments(self):
        for args in [(oe.iVec2(10, 10), -1), (oe.Vec2(10, 10),), (oe.iVec3(1, 2, 3),), (oe.iVec2(10, 10), 1.5)]:
            with self.subTest(args=args):
                with self.assertRaises(TypeError):
                    oe.Window_(*args)

    def test_properties(self):
        window = oe.Window_(oe.iVec2(200, 100))
        self.assertEqual(window.simulationStepTime, 16)
        self.assertEqual(window.simulationTime, 0)
        self.assertEqual(window.frameTime, 0)
        self.assertEqual(window.simulationSpeedFactor, 1.0)
        self.assertEqual(window.minFPSForAcceleratedSim, 30.0)
        self.assertFalse(window.paused)
        window.simulationStepTime = 20
        window.simulationSpeedFactor = 2.5
        window.minFPSForAcceleratedSim = 0
        window.paused = True
        self.assertEqual((window.simulationStepTime, window.simulationSpeedFactor, window.minFPSForAcceleratedSim,
                          window.paused), (20, 2.5, 0.0, True))
        for name in ("frameTime", "simulationTime", "absoluteTime", "dpiZoom"):
            with self.subTest(name=name):
                with self.assertRaises(AttributeError):
                    setattr(window, name, 1)
        t0 = window.absoluteTime
        SDL.SDL_Delay(20)
        self.assertGreaterEqual(window.absoluteTime - t0, 20)
        self.assertNotEqual(window.getSDLWindow(), 0)

    def test_camera_property(self):
        window = oe.Window_(oe.iVec2(200, 100))
        camera = oe.Camera()
        window.camera = camera
        self.assertIs(window.camera, camera)
        self.assertEqual(camera.getViewportSize, oe.iVec2(200, 100))
        with self.assertRaisesRegex(ValueError, "^Invalid Camera object$"):
            window.camera = None
        self.assertIs(window.camera, camera)

    def test_window_size_resizes_the_camera(self):
        window = oe.Window_(oe.iVec2(200, 100))
        window.windowSize = oe.iVec2(300, 150)
        self.assertEqual(window.windowSize, oe.iVec2(300, 150))
        self.assertEqual(window.camera.getViewportSize, oe.iVec2(300, 150))
        window.run(1)

    def test_run_counts_steps(self):
        for steps in (1, 3):
            with self.subTest(steps=steps):
                window = oe.Window_(oe.iVec2(64, 48))
                window.run(steps)
                self.assertEqual(window.simulationTime, 16 * steps)

    def test_run_zero_and_the_window_runs_once(self):
        window = oe.Window_(oe.iVec2(64, 48))
        window.run(0)
        self.assertEqual(window.simulationTime, 0)
        for operation in (lambda: window.windowSize, lambda: setattr(window, "windowSize", oe.iVec2(5, 5)),
                          window.getSDLWindow, lambda: setattr(window, "camera", oe.Camera()), window.run):
            with self.subTest(operation=operation):
                with self.assertRaisesRegex(RuntimeError, "closed"):
                    operation()
        # Properties that do not need the SDL window still work.
        self.assertEqual(window.simulationStepTime, 16)
        self.assertIsInstance(window.camera, oe.Camera)

    def test_second_window_after_the_first_ran(self):
        first = oe.Window_(oe.iVec2(64, 48))
        first.run(1)
        second = oe.Window_(oe.iVec2(80, 60))
        second.run(2)
        self.assertEqual(second.simulationTime, 32)

    def test_close_from_a_callback_ends_the_run_after_that_frame(self):
        window = oe.Window_(oe.iVec2(64, 48))
        timers = window.create(oe.TimerManager)
        steps = []

        def at_step():
            steps.append(window.simulationTime)
            if len(steps) == 3:
                window.close()

        timers.addTimer(at_step, 0.0, True)
        window.run()
        # The frame of the third step may have run a few more steps.
        self.assertGreaterEqual(len(steps), 3)
        self.assertEqual(window.simulationTime, steps[-1])
        with self.assertRaisesRegex(RuntimeError, "closed"):
            window.windowSize
        del timers

    def test_nested_run_is_refused(self):
        window = oe.Window_(oe.iVec2(64, 48))
        timers = window.create(oe.TimerManager)
        errors = []

        def nested():
            try:
                window.run(1)
            except RuntimeError as error:
                errors.append(str(error))

        timers.addTimer(nested, 0.0, False)
        window.run(2)
        self.assertEqual(errors, ["Cannot call Window::run while the window is already running. Try using a Timer "
                                  "instead"])
        self.assertEqual(window.simulationTime, 32)
        del timers

    def test_an_error_in_a_callback_ends_the_run_and_closes_the_window(self):
        window = oe.Window_(oe.iVec2(64, 48))
        timers = window.create(oe.TimerManager)

        class Stop(Exception):
            pass

        def fail():
            raise Stop("from a callback")

        timers.addTimer(fail, 0.0, False)
        with self.assertRaisesRegex(Stop, "^from a callback$"):
            window.run(100)
        with self.assertRaisesRegex(RuntimeError, "closed"):
            window.run(1)
        del timers

    def test_paused_and_stopped_simulation_still_draws_frames(self):
        for setting in ({"paused": True}, {"simulationSpeedFactor": 0.0}):
            with self.subTest(setting=setting):
                window = oe.Window_(oe.iVec2(64, 48))
                for name, value in setting.items():
                    setattr(window, name, value)
                timers = window.create(oe.TimerManager)
                frames = []
                timers.addAbsoluteTimer(lambda: frames.append(True), 0.0, True)
                timers.addAbsoluteTimer(window.close, 0.15, False)
                window.run()
                self.assertEqual(window.simulationTime, 0)
                self.assertGreater(len(frames), 1)
                del timers

    def test_elements_of_the_wrong_type_are_refused(self):
        window = oe.Window_(oe.iVec2(64, 48))
        with self.assertRaisesRegex(TypeError, r"returned .*\(TestManagedElement\), expected a new Component"):
            window.create(oe.TestManagedElement)
        self.assertEqual(window.getElements(), [])


if __name__ == "__main__":
    unittest.main()
