"""Plot, InGameText and DebugFPS from Python: construction, properties, live views, errors, and
frames run with run(nbSteps)."""
import gc
import math
import os
import tempfile
import unittest

import orvoengine as oe
from engine_test import ContextTestCase
from screenshots import capture_while_running


class UIWidgetsTestCase(ContextTestCase):
    """A hidden window with a UI manager, in a temporary working folder (ImGui may write its
    settings file there)."""

    def setUp(self):
        super().setUp()
        self.folder = tempfile.TemporaryDirectory()
        self.previous = os.getcwd()
        os.chdir(self.folder.name)
        self.window = oe.Window_(oe.iVec2(320, 240), 8)  # SDL_WINDOW_HIDDEN
        self.ui = self.window.create(oe.UIManager_)

    def tearDown(self):
        # Elements and the manager hold their own Python objects until deleted.
        for element in self.ui.getElements():
            element.delete()
        self.ui.delete()
        self.ui = None
        self.window = None
        gc.collect()
        os.chdir(self.previous)
        self.folder.cleanup()
        super().tearDown()


class TestRegistration(unittest.TestCase):
    def test_order_and_bases(self):
        names = list(vars(oe))
        self.assertLess(names.index("UIElement"), names.index("Plot"))
        self.assertEqual([names.index(n) for n in ("Plot", "InGameText", "DebugFPS", "UIManager_")],
                         sorted(names.index(n) for n in ("Plot", "InGameText", "DebugFPS", "UIManager_")))
        self.assertEqual(names.index("InGameText"), names.index("Plot") + 1)
        self.assertEqual(names.index("DebugFPS"), names.index("InGameText") + 1)
        self.assertEqual(oe.Plot.__bases__, (oe.UIElement,))
        self.assertEqual(oe.InGameText.__bases__, (oe.UIElement,))
        self.assertEqual(oe.DebugFPS.__bases__, (oe.InGameText,))


class TestPlot(UIWidgetsTestCase):
    def test_defaults_properties_and_live_size(self):
        plot = self.ui.create(oe.Plot, "stats")
        self.assertEqual((plot.title, plot.flags), ("stats", 0))
        self.assertEqual((plot.size.x, plot.size.y), (350.0, 250.0))
        self.assertEqual((plot.xAxisTitle, plot.yAxisTitle, plot.annotateLastValue), ("", "", False))
        view = plot.size
        view.x = 300.0
        self.assertEqual(plot.size.x, 300.0)
        plot.size = oe.Vec2(200, 100)
        self.assertEqual((view.x, view.y), (200.0, 100.0))
        plot.title, plot.flags, plot.xAxisTitle, plot.yAxisTitle = "other", 1, "t", "v"
        plot.annotateLastValue = True
        self.assertEqual((plot.title, plot.flags, plot.xAxisTitle, plot.yAxisTitle, plot.annotateLastValue),
                         ("other", 1, "t", "v", True))
        with_flags = oe.Plot(self.ui, "flagged", 64)
        self.assertEqual(with_flags.flags, 64)

    def test_bad_input_is_refused(self):
        with self.assertRaises(ValueError):
            self.ui.create(oe.Plot, "")
        plot = self.ui.create(oe.Plot, "p")
        with self.assertRaises(ValueError):
            plot.title = ""
        self.assertEqual(plot.title, "p")
        for flags in (1 << 24, 1 << 26, -1):  # ImGui's internal flags would make Begin fail
            with self.assertRaises(ValueError):
                plot.flags = flags
            with self.assertRaises(ValueError):
                oe.Plot(self.ui, "q", flags)
        self.assertEqual(plot.flags, 0)
        with self.assertRaisesRegex(ValueError, "Plot needs a UI manager .*None was given"):
            oe.Plot(None, "no manager")
        with self.assertRaises(TypeError):
            plot.addPoints("a", "x", 1.0)

    def test_frames_with_series_annotations_and_odd_points(self):
        plot = self.ui.create(oe.Plot, "curves")
        plot.annotateLastValue = True
        plot.xAxisTitle, plot.yAxisTitle = "time", "count"
        plot.addPoints("a", 1.0, 5.0)
        plot.addPoints("b", 2.0, 3.0)
        plot.addPoints("a", 3.0, 4.0)
        for x, y in ((4.0, float("nan")), (float("inf"), 1.0), (-5.0, -7.0), (5.0, 12.9), (6.0, -3.7)):
            plot.addPoints("c", x, y)
        for i in range(2000):
            plot.addPoints("dense", i * 0.01, math.sin(i * 0.1))
        plot.size.x = float("nan")  # tamed when drawn
        self.window.run(5)
        plot.clear()
        self.assertEqual(self.ui.getElements(), [plot])


class TestInGameTextAndDebugFPS(UIWidgetsTestCase):
    def test_in_game_text_has_no_texts_and_draws_nothing(self):
        text = self.ui.create(oe.InGameText)
        self.assertFalse(hasattr(text, "texts"))
        self.assertIsInstance(text, oe.UIElement)
        with self.assertRaisesRegex(ValueError, "InGameText needs a UI manager .*None was given"):
            oe.InGameText(None)
        self.window.run(3)

    def test_debug_fps_defaults_views_and_frames(self):
        fps = self.ui.create(oe.DebugFPS)
        self.assertEqual((fps.screenPosition.x, fps.screenPosition.y), (320 - 40, 240 // 3))
        self.assertAlmostEqual(fps.tickRate, 0.2)
        view = fps.screenPosition
        view.x = 100
        self.assertEqual(fps.screenPosition.x, 100)
        fps.screenPosition = oe.iVec2(200, 10)
        self.assertEqual((view.x, view.y), (200, 10))
        fps.tickRate = 0.0
        self.assertEqual(fps.tickRate, 0.0)
        with self.assertRaises(TypeError):
            fps.screenPosition = oe.Vec2(1.5, 2.0)
        with self.assertRaisesRegex(ValueError, "DebugFPS needs a UI manager .*None was given"):
            oe.DebugFPS(None)
        self.window.run(10)
        # The window has run: it has no SDL window left to size a new display from.
        with self.assertRaises(RuntimeError):
            self.ui.create(oe.DebugFPS)



class TestPictures(unittest.TestCase):
    """A plot and the frame-rate display on screen, read back from a screenshot of the running
    window."""

    SIZE = (400, 320)

    @classmethod
    def setUpClass(cls):
        previous = os.getcwd()
        with tempfile.TemporaryDirectory() as folder:
            os.chdir(folder)
            try:
                context = oe.Context()
                window = oe.Window_(oe.iVec2(*cls.SIZE))
                ui = window.create(oe.UIManager_)
                plot = ui.create(oe.Plot, "picture")
                plot.position = oe.Vec2(10, 10)
                plot.size = oe.Vec2(300, 200)
                plot.addPoints("a", 0.0, 5.0)
                plot.addPoints("a", 10.0, 5.0)
                plot.addPoints("b", 0.0, 10.0)  # lifts the top limit; one point draws no line
                fps = ui.create(oe.DebugFPS)
                fps.screenPosition = oe.iVec2(390, 220)
                fps.tickRate = 0.0
                # Long enough for a slow machine to have drawn a few frames before the
                # screenshot (which waits 1.5 s), short on a fast one (240 steps: 3.8 s).
                cls.shot = capture_while_running(window, cls.SIZE, steps=240, delay=1.5)
                for element in ui.getElements():
                    element.delete()
                ui.delete()
                del window, ui, plot, fps
                gc.collect()
                del context
                gc.collect()
            finally:
                os.chdir(previous)

    def bluish(self, x, y):
        """The series colour, or a blend of it with the dark background (a line between two rows
        of pixels is drawn at part strength in both)."""
        r, g, b = self.shot.pixel(x, y)
        return b >= 100 and b - r >= 60 and g - r >= 30

    def bright(self, x, y):
        return min(self.shot.pixel(x, y)) > 128

    def test_plot_line_in_the_series_colour(self):
        # Right half of the plot window, below its title bar (the legend sits top-left in the
        # plot area).
        rows = sorted({y for y in range(40, 205) for x in range(170, 300) if self.bluish(x, y)})
        self.assertTrue(rows, "no pixel of the series colour in the plot")
        self.assertLessEqual(rows[-1] - rows[0], 1, "a horizontal line: one thin band of rows")
        self.assertTrue(80 < rows[0] < 160, rows)
        hits = sum(1 for x in range(170, 300) if any(self.bluish(x, y) for y in rows))
        self.assertGreater(hits, 100, "the line runs across the plot")
        r, g, b = max((self.shot.pixel(200, y) for y in rows), key=lambda p: p[2])
        self.assertGreater(b, 120)
        outside = [(x, y) for y in range(0, 320, 3) for x in range(315, 400, 3) if self.bluish(x, y)]
        self.assertEqual(outside, [])

    def test_frame_rate_texts_at_their_places(self):
        top, bottom = 228, 290
        values = [x for x in range(330, 400) if any(self.bright(x, y) for y in range(top, bottom))]
        self.assertTrue(values, "no value text")
        self.assertLessEqual(max(values), 390 + 8 + 1, "values end at screenPosition.x (plus the window padding)")
        labels = [x for x in range(150, 330) if any(self.bright(x, y) for y in range(top, bottom))]
        self.assertTrue(labels, "no label text")
        # The label column ends 80 pixels (at DPI zoom 1) left of the values' right edge.
        self.assertLess(max(labels), 390 + 8 - 80 + 2)
        self.assertGreater(min(values), max(labels) + 20, "an empty gap between labels and values")


if __name__ == "__main__":
    unittest.main()
