"""Plot, InGameText and DebugFPS from Python: construction, properties, live views, errors, and
frames run with run(nbSteps)."""
import gc
import math
import os
import re
import resource
import tempfile
import unittest

import orvoengine as oe
from testkit.cases import FolderTestCase, WindowTestCase
from testkit.screen import capture_while_running


class UIWidgetsTestCase(WindowTestCase, FolderTestCase):
    """A hidden window with a UI manager, in a temporary working folder (ImGui may write its
    settings file there)."""

    window_size = (320, 240)

    def setUp(self):
        super().setUp()
        self.ui = self.window.create(oe.UIManager_)

    def tearDown(self):
        self.ui = None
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


class TestPlotTitles(UIWidgetsTestCase):
    def run_frames(self, frames, each_frame):
        """Runs `frames` frames, calling each_frame(n) (n from 1) at the start of each."""
        window = self.window
        count = [0]

        class Clock(oe.UIElement):
            def buildFrame(self):
                count[0] += 1
                each_frame(count[0])
                if count[0] >= frames:
                    window.close()

        self.ui.createAt(Clock, 0)
        window.run()
        return count[0]

    def test_a_title_with_a_fixed_window_identifier_may_change_every_frame(self):
        plot = self.ui.create(oe.Plot, "Moving: 0###moving")
        other = self.ui.create(oe.Plot, "Count: 0###count")

        def retitle(frame):
            plot.title = "Moving: %d###moving" % frame
            other.title = "Count: %d###count" % (frame % 3)
            plot.addPoints("moving", frame, frame % 5)

        self.assertEqual(self.run_frames(40, retitle), 40)
        self.assertEqual((plot.title, other.title), ("Moving: 40###moving", "Count: 1###count"))

    def test_a_title_that_would_share_another_plots_window_is_refused_when_set(self):
        first = self.ui.create(oe.Plot, "a###same")
        second = self.ui.create(oe.Plot, "b")
        for title in ("b###same", "###same", "a###same", "x###y###same"):
            with self.subTest(title=title):
                with self.assertRaisesRegex(ValueError, r"^A plot's title '%s' would share its window with the plot "
                                                        r"titled 'a###same'" % re.escape(title)):
                    self.ui.create(oe.Plot, title)
                with self.assertRaisesRegex(ValueError, "would share its window with the plot titled 'a###same'"):
                    second.title = title
                self.assertEqual(second.title, "b")
        with self.assertRaisesRegex(ValueError, "would share its window with the plot titled 'b'"):
            oe.Plot(self.ui, "b")
        self.assertEqual(self.ui.getElements(), [first, second])
        # Its own title again, a window of another identifier, and a title given up by its plot.
        first.title = "a###same"
        first.title = "c###same"
        second.title = "b###other"
        third = self.ui.create(oe.Plot, "b")
        first.delete()
        fourth = self.ui.create(oe.Plot, "a###same")
        self.assertEqual(self.run_frames(5, lambda frame: None), 5)
        self.assertEqual([e.title for e in self.ui.getElements() if isinstance(e, oe.Plot)],
                         ["b###other", "b", "a###same"])
        del third, fourth

    def test_a_deleted_plot_keeps_its_title_and_takes_no_window(self):
        plot = self.ui.create(oe.Plot, "gone")
        plot.delete()
        plot.title = "taken later"
        self.assertEqual(plot.title, "taken later")
        self.ui.create(oe.Plot, "taken later")

    def test_titles_that_change_every_frame_keep_the_memory_bounded(self):
        # Without "###", every title names a new window; those given up are freed.
        plot = self.ui.create(oe.Plot, "Moving: 0")
        plot.size = oe.Vec2(120, 80)
        marks = {}

        def retitle(frame):
            plot.title = "Moving: %d" % frame
            plot.addPoints("moving", frame, frame % 5)
            if frame in (500, 2500):
                marks[frame] = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss

        self.run_frames(2500, retitle)
        # A window per title kept about 8 KiB each: 16 MB over these 2000 frames. (The
        # sanitizers' allocator keeps what is freed for a while: there the memory tells nothing.)
        if os.environ.get("ORVO_SANITIZED") != "1":
            self.assertLess(marks[2500] - marks[500], 4 * 1024)


class TestTextArguments(UIWidgetsTestCase):
    LONE = "a\ud800b"

    def test_text_that_utf8_cannot_encode_is_refused_naming_the_argument(self):
        plot = self.ui.create(oe.Plot, "fine")
        calls = {
            "Plot: title": lambda text: self.ui.create(oe.Plot, text),
            "Plot: title ": lambda text: oe.Plot(self.ui, text, 0),
            "Plot.title: the title": lambda text: setattr(plot, "title", text),
            "Plot.xAxisTitle: the title": lambda text: setattr(plot, "xAxisTitle", text),
            "Plot.yAxisTitle: the title": lambda text: setattr(plot, "yAxisTitle", text),
            "Plot.addPoints: name": lambda text: plot.addPoints(text, 1.0, 2.0),
        }
        for where, call in calls.items():
            with self.subTest(where=where):
                with self.assertRaisesRegex(UnicodeError, "^%s cannot be encoded as UTF-8 \\(it holds the lone "
                                                          "surrogate U\\+D800 at index 1\\)$" % re.escape(where.strip())):
                    call(self.LONE)
                self.assertTrue(issubclass(UnicodeError, ValueError))
                # What it took before it takes still: any other text (a character beyond U+FFFF
                # too), and bytes.
                for text in (where + " caf\u00e9 \U0001f600", (where + " bytes").encode()):
                    call(text)
                with self.assertRaises(TypeError):
                    call(5)
        self.assertEqual((plot.title, plot.xAxisTitle, plot.yAxisTitle),
                         ("Plot.title: the title bytes", "Plot.xAxisTitle: the title bytes",
                          "Plot.yAxisTitle: the title bytes"))
        self.assertEqual([s.title for s in self.ui.getElements()][1:],
                         ["Plot: title caf\u00e9 \U0001f600", "Plot: title bytes"])

    def test_markdown_of_text_that_utf8_cannot_encode_is_refused_in_the_frame(self):
        ui = self.ui
        lone = self.LONE

        class Text(oe.UIElement):
            def buildFrame(self):
                ui.markdown("fine \U0001f600")
                ui.markdown(lone)

        ui.create(Text)
        with self.assertRaisesRegex(UnicodeError, r"^UIManager_\.markdown: text cannot be encoded as UTF-8 "):
            self.window.run(3)
        with self.assertRaisesRegex(UnicodeError, "text cannot be encoded"):
            ui.markdown("\udfff")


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
