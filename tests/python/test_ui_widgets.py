"""Plot, InGameText and DebugFPS from Python: construction, properties, live views, errors, and
frames run with run(nbSteps)."""
import gc
import math
import os
import tempfile
import unittest

import orvoengine as oe
from engine_test import ContextTestCase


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
        with self.assertRaises(RuntimeError):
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
        with self.assertRaises(RuntimeError):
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
        with self.assertRaises(RuntimeError):
            oe.DebugFPS(None)
        self.window.run(10)
        # The window has run: it has no SDL window left to size a new display from.
        with self.assertRaises(RuntimeError):
            self.ui.create(oe.DebugFPS)


if __name__ == "__main__":
    unittest.main()
