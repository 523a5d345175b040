"""Calls the fuzzer of the Python API found crashing, aborting or hanging
the interpreter: sizes GL cannot make are refused with ValueError naming the
limit, one frame runs a bounded number of simulation steps, and one update
calls a timer a bounded number of times."""
import re
import unittest

import orvoengine as oe
from testkit.cases import ContextTestCase

LIMIT = re.compile(r"between 1 and (\d+) \(GL_MAX_TEXTURE_SIZE, GL_MAX_RENDERBUFFER_SIZE and GL_MAX_VIEWPORT_DIMS\)")


class SizeLimitTest(ContextTestCase):
    def limit(self, owner, name):
        """The limit named by the error of a size too large on any GL."""
        with self.assertRaisesRegex(ValueError, LIMIT) as caught:
            setattr(owner, name, oe.iVec2(1, 2147483647))
        return int(LIMIT.search(str(caught.exception)).group(1))

    def test_viewport_sizes_beyond_the_gl_limit(self):
        window = oe.Window_(oe.iVec2(160, 120))
        limit = self.limit(window.camera, "getViewportSize")
        self.assertGreaterEqual(limit, 1024)
        camera = oe.Camera()
        camera.getViewportSize = oe.iVec2(64, 32)
        for size in [(1, 2147483647), (2147483647, 1), (100000, 100000), (limit + 1, 4), (4, limit + 1),
                     (2147483647, 2147483647)]:
            with self.subTest(size=size):
                with self.assertRaisesRegex(ValueError, "^A camera's viewport size must be between 1 and %d .*got "
                                                        r"\(%d, %d\)$" % (limit, size[0], size[1])):
                    camera.getViewportSize = oe.iVec2(*size)
                self.assertEqual(camera.getViewportSize, oe.iVec2(64, 32))
        # The limit itself is a size GL can make.
        camera.getViewportSize = oe.iVec2(limit, 1)
        self.assertEqual(camera.getViewportSize, oe.iVec2(limit, 1))
        window.camera = camera
        window.run(1)

    def test_window_sizes_beyond_the_gl_limit(self):
        # A refused size leaves the window, its camera and the next frames
        # as they were, even after many refusals.
        window = oe.Window_(oe.iVec2(160, 120))
        limit = self.limit(window, "windowSize")
        for size in [(2147483647, 2147483647), (65536, 226), (limit + 1, 100), (100, limit + 1), (0, 100), (100, -1),
                     (-2147483648, -2147483648)] * 20:
            with self.assertRaisesRegex(ValueError, "^A window's size must be between 1 and %d " % limit):
                window.windowSize = oe.iVec2(*size)
        self.assertEqual(window.windowSize, oe.iVec2(160, 120))
        self.assertEqual(window.camera.getViewportSize, oe.iVec2(160, 120))
        window.windowSize = oe.iVec2(200, 100)
        self.assertEqual(window.camera.getViewportSize, oe.iVec2(200, 100))
        window.run(3)
        self.assertEqual(window.simulationTime, 48)


class StepBoundTest(ContextTestCase):
    def test_a_frame_owing_endless_steps_still_ends(self):
        # Speed 2**63 with the frame-rate floor off or out of reach owes more
        # steps than a frame could ever run; the frame ends after a bounded
        # number and the loop carries on at normal speed afterwards.
        for floor, step_ms in [(0.0, 16), (1e-30, 1), (-1.0, 1)]:
            with self.subTest(floor=floor, step_ms=step_ms):
                window = oe.Window_(oe.iVec2(64, 48))
                timers = window.create(oe.TimerManager)
                window.simulationSpeedFactor = 2.0**63
                window.minFPSForAcceleratedSim = floor
                window.simulationStepTime = step_ms
                counts = {"steps": 0, "frames": [], "fast": None}

                def step():
                    counts["steps"] += 1
                    if counts["steps"] > 100000:
                        raise RuntimeError("one frame never ends")

                def frame():
                    # A frame of 0 ms owes nothing even at that speed: the
                    # speed goes back to 1 after the first frame with steps.
                    frames = counts["frames"]
                    frames.append(counts["steps"])
                    counts["steps"] = 0
                    if counts["fast"] is None and frames[-1] > 0:
                        counts["fast"] = len(frames)
                        window.simulationSpeedFactor = 1.0
                    if counts["fast"] is not None and len(frames) == counts["fast"] + 2 or len(frames) > 10000:
                        window.close()

                timers.addTimer(step, 0.0, True)
                timers.addAbsoluteTimer(frame, 0.0, True)
                window.run()
                self.assertIsNotNone(counts["fast"])
                self.assertEqual(counts["frames"][counts["fast"] - 1], 1000)
                self.assertTrue(all(n <= 1000 for n in counts["frames"]), counts["frames"])
                del timers, window

    def test_a_short_timer_behind_a_huge_step_ends_the_frame(self):
        # A 1 ms timer and a step of 10^9 ms: the step owes it 10^9 calls;
        # it gets a bounded number and the run goes on.
        window = oe.Window_(oe.iVec2(64, 48))
        timers = window.create(oe.TimerManager)
        window.simulationStepTime = 10**9
        window.simulationSpeedFactor = 1e9
        calls = []

        def tick():
            calls.append(window.simulationTime)
            if len(calls) > 100000:
                raise RuntimeError("one update never ends")

        timers.addTimer(tick, 0.001, True)
        window.run(1)
        self.assertEqual(window.simulationTime, 10**9)
        self.assertEqual(len(calls), 1000)
        del timers, window


class PlotTitleTest(ContextTestCase):
    def test_a_title_empty_for_imgui_is_refused(self):
        # ImGui stops a window name at its first NUL; a title starting with
        # one would reach ImGui as an empty name, which it asserts against.
        window = oe.Window_(oe.iVec2(160, 120))
        ui = window.create(oe.UIManager_)
        plot = ui.create(oe.Plot, "speed")
        for title in ["", "\0", "\0after"]:
            with self.subTest(title=title):
                with self.assertRaisesRegex(ValueError, "^A plot's title must not be empty"):
                    plot.title = title
                with self.assertRaisesRegex(ValueError, "^A plot's title must not be empty"):
                    oe.Plot(ui, title)
        self.assertEqual(plot.title, "speed")
        plot.title = "a\0b"
        window.run(2)
        ui.delete()
        del plot, ui, window


if __name__ == "__main__":
    unittest.main()
