"""What the README tells a script writer holds for the engine as it runs:

- every row of its two event tables (type number, offset, struct format) reads the right value out
  of events that the engine really delivers while xdotool types, moves, clicks, drags and scrolls
  over the window, and every field checked here is in the tables;
- a script's UI element places the UI library's "Debug" window with its position and pivot when
  it is the last element to open a window (checked on screenshots, taken after a number of frames).

The README's code blocks themselves are run by test_readme."""
import os
import re
import shutil
import struct
import unittest

# The double-click time is read from the environment when SDL starts: long enough here that the
# two presses of a double click count as one even on a slow machine (the presses made elsewhere in
# the script are too far apart to join).
os.environ["SDL_MOUSE_DOUBLE_CLICK_TIME"] = "10000"

import orvoengine as oe  # noqa: E402
from testkit import docs  # noqa: E402
from testkit.cases import ContextTestCase, FolderTestCase  # noqa: E402
from testkit.screen import capture_while_running, xdotool  # noqa: E402
from test_input_xdotool import Session, move  # noqa: E402

QUIT, WINDOW, KEY_DOWN, KEY_UP, TEXT = 256, 512, 768, 769, 771
MOTION, BUTTON_DOWN, BUTTON_UP, WHEEL = 1024, 1025, 1026, 1027
K_RIGHT = 0x4000004F
SCANCODE_A, SCANCODE_B, SCANCODE_RIGHT = 4, 5, 79
SHIFT = 0x3


def readme_section(title):
    return docs.section(docs.read("README.md"), title)


ROW = re.compile(r"^\| (?P<events>[^|]+) \| (?P<field>[^|]+) \| (?P<offset>\d+) \| `(?P<format>[^`]+)` \|$", re.M)


def documented_fields():
    """(type, offset, format) of every row of the event tables, a row naming several types giving
    one entry each; engine event types by their module attribute's name."""
    fields = set()
    for row in ROW.finditer(readme_section("What an event holds")):
        types = [int(n) for n in re.findall(r"\((\d+)\)", row["events"])]
        types += re.findall(r"`(EVENT_[A-Z_]+)`", row["events"])
        if not types:
            raise AssertionError("a row of the event table names no event type: " + row.group(0))
        for kind in types:
            fields.add((kind, int(row["offset"]), row["format"]))
    return fields


ENGINE_EVENTS = {getattr(oe, name): name for name in dir(oe) if name.startswith("EVENT_")}


class Recorder(oe.EventListener_):
    """Keeps every event it is offered and handles none."""

    def __init__(self, manager, log):
        super().__init__(manager)
        self.log = log

    def handleEvent_(self, window, event):
        self.log.append(bytes(event))
        return False


class RecordedSession(Session):
    """A session that plays `script` and keeps every event delivered (`self.all`)."""

    def __init__(self, script, end_ms):
        super().__init__([], 0)
        self.script = [(ms + self.START, *rest) for ms, *rest in script]
        self.script.append((end_ms + self.START, self.window.close))
        self.all = []
        self.events.create(Recorder, self.all)

    def names(self, listener=None):
        return [ENGINE_EVENTS.get(struct.unpack_from("<I", e)[0]) for e in self.all]


@unittest.skipUnless(shutil.which("xdotool"), "xdotool is needed to drive real input")
class EventTableTest(ContextTestCase):
    def play(self):
        def long_click_timeout(ms):
            return lambda: setattr(session.events, "longClickTimeout", ms)

        script = [
            (0, lambda: move(50, 60)),
            (100, lambda: move(70, 65)),                   # a motion of (20, 5)
            (200, lambda: xdotool("key", "shift+a")),
            (300, lambda: xdotool("key", "Right")),
            (400, lambda: xdotool("keydown", "b")),
            (1600, lambda: xdotool("keyup", "b")),         # held: the X server repeats it
            (1700, lambda: xdotool("click", 4)),           # wheel up, down, left, right
            (1800, lambda: xdotool("click", 5)),
            (1900, lambda: xdotool("click", 6)),
            (2000, lambda: xdotool("click", 7)),
            (2100, lambda: xdotool("click", 3)),
            (2200, lambda: xdotool("click", 1)),           # a click at (70, 65)
            (2300, lambda: move(200, 150)),
            (2400, lambda: xdotool("click", "--repeat", 2, "--delay", 60, 1)),
            (2500, lambda: move(100, 100)),                # a drag from (100, 100) to (170, 120)
            (2600, lambda: xdotool("mousedown", 1)),
            (2700, lambda: move(150, 110)),
            (2800, lambda: move(170, 120)),
            (2900, lambda: xdotool("mouseup", 1)),
            (3000, long_click_timeout(300)),
            (3100, lambda: move(80, 90)),                  # a long click at (80, 90)
            (3200, lambda: xdotool("mousedown", 1)),
            (3600, lambda: move(85, 90), "EVENT_LONG_CLICK_BEGIN"),
            (3700, lambda: xdotool("mouseup", 1)),
            (3800, lambda: move(-50, -50)),                # out of the window
        ]
        session = RecordedSession(script, 3900)
        # Presses are held over several frames: only the long click's may become one.
        session.events.longClickTimeout = 100000
        session.run()
        return session.all

    def test_the_tables_read_what_the_engine_delivers(self):
        log = self.play()

        def events(kind):
            kind = getattr(oe, kind) if isinstance(kind, str) else kind
            return [e for e in log if struct.unpack_from("<I", e)[0] == kind]

        def values(kind, offset, fmt):
            return [struct.unpack_from(fmt, e, offset) for e in events(kind)]

        def key(kind, code):
            """The first key event of that type and key code."""
            found = [e for e in events(kind) if struct.unpack_from("<i", e, 20)[0] == code]
            self.assertTrue(found, "no key event %d for key code %#x" % (kind, code))
            return found[0]

        def button(kind, number, x, y):
            """The button events of that type at (x, y), of that button (any button: None)."""
            return [e for e in events(kind)
                    if number in (None, e[16]) and struct.unpack_from("<ii", e, 20) == (x, y)]

        def motion_at(x, y):
            found = [e for e in events(MOTION) if struct.unpack_from("<ii", e, 20) == (x, y)]
            self.assertTrue(found, "no motion to (%d, %d)" % (x, y))
            return found[0]

        # (type, offset, format): a check of the values read there.
        checks = {
            (KEY_DOWN, 16, "<i"): lambda: self.assertEqual(
                [struct.unpack_from("<i", key(KEY_DOWN, c), 16)[0] for c in (ord("a"), ord("b"), K_RIGHT)],
                [SCANCODE_A, SCANCODE_B, SCANCODE_RIGHT]),
            (KEY_UP, 16, "<i"): lambda: self.assertEqual(
                [struct.unpack_from("<i", key(KEY_UP, c), 16)[0] for c in (ord("a"), ord("b"), K_RIGHT)],
                [SCANCODE_A, SCANCODE_B, SCANCODE_RIGHT]),
            (KEY_DOWN, 20, "<i"): lambda: self.assertLessEqual(
                {ord("a"), ord("b"), K_RIGHT}, {v for v, in values(KEY_DOWN, 20, "<i")}),
            (KEY_UP, 20, "<i"): lambda: self.assertLessEqual(
                {ord("a"), ord("b"), K_RIGHT}, {v for v, in values(KEY_UP, 20, "<i")}),
            # Shift was held for the A, not for the arrow.
            (KEY_DOWN, 24, "<H"): lambda: self.assertEqual(
                [bool(struct.unpack_from("<H", key(KEY_DOWN, c), 24)[0] & SHIFT) for c in (ord("a"), K_RIGHT)],
                [True, False]),
            (KEY_UP, 24, "<H"): lambda: self.assertFalse(struct.unpack_from("<H", key(KEY_UP, K_RIGHT), 24)[0] & SHIFT),
            # The held B: a first press, then repeats.
            (KEY_DOWN, 13, "<B"): lambda: self.assertEqual(
                [e[13] for e in events(KEY_DOWN) if struct.unpack_from("<i", e, 20)[0] == ord("b")][:2], [0, 1]),
            (TEXT, 12, "32s"): lambda: self.assertIn(b"A\0", [v[:2] for v, in values(TEXT, 12, "32s")]),
            (MOTION, 20, "<ii"): lambda: self.assertLessEqual({(50, 60), (70, 65)}, set(values(MOTION, 20, "<ii"))),
            (MOTION, 28, "<ii"): lambda: self.assertEqual(struct.unpack_from("<ii", motion_at(70, 65), 28), (20, 5)),
            (MOTION, 16, "<I"): lambda: self.assertEqual(
                [struct.unpack_from("<I", motion_at(x, y), 16)[0] for x, y in ((70, 65), (150, 110))], [0, 1]),
            # The right button's click, then the left one's, at the same place.
            (BUTTON_DOWN, 16, "<B"): lambda: self.assertEqual(
                [e[16] for e in button(BUTTON_DOWN, None, 70, 65)], [3, 1]),
            (BUTTON_UP, 16, "<B"): lambda: self.assertEqual([e[16] for e in button(BUTTON_UP, None, 70, 65)], [3, 1]),
            (BUTTON_DOWN, 18, "<B"): lambda: self.assertEqual(
                [e[18] for e in button(BUTTON_DOWN, 1, 200, 150)], [1, 2]),
            (BUTTON_UP, 18, "<B"): lambda: self.assertEqual([e[18] for e in button(BUTTON_UP, 1, 200, 150)], [1, 2]),
            (BUTTON_DOWN, 20, "<ii"): lambda: self.assertLessEqual(
                {(70, 65), (200, 150), (100, 100), (80, 90)}, set(values(BUTTON_DOWN, 20, "<ii"))),
            (BUTTON_UP, 20, "<ii"): lambda: self.assertLessEqual(
                {(70, 65), (200, 150), (170, 120), (85, 90)}, set(values(BUTTON_UP, 20, "<ii"))),
            (WHEEL, 16, "<ii"): lambda: self.assertEqual(values(WHEEL, 16, "<ii"), [(0, 1), (0, -1), (-1, 0), (1, 0)]),
            (WHEEL, 28, "<ff"): lambda: self.assertEqual(values(WHEEL, 28, "<ff"),
                                                         [(0.0, 1.0), (0.0, -1.0), (-1.0, 0.0), (1.0, 0.0)]),
            (WHEEL, 36, "<ii"): lambda: self.assertEqual(values(WHEEL, 36, "<ii"), [(70, 65)] * 4),
            (WINDOW, 12, "<B"): lambda: self.assertLessEqual({10, 11}, {v for v, in values(WINDOW, 12, "<B")}),
            ("EVENT_CLICK", 20, "<ii"): lambda: self.assertEqual(
                values("EVENT_CLICK", 20, "<ii"), [(70, 65), (200, 150), (200, 150)]),
            ("EVENT_LONG_CLICK_BEGIN", 20, "<ii"): lambda: self.assertEqual(
                values("EVENT_LONG_CLICK_BEGIN", 20, "<ii"), [(80, 90)]),
            ("EVENT_LONG_CLICK_MOTION", 20, "<iiii"): lambda: self.assertEqual(
                values("EVENT_LONG_CLICK_MOTION", 20, "<iiii"), [(85, 90, 5, 0)]),
            ("EVENT_DRAG_MOTION", 20, "<iiii"): lambda: self.assertEqual(
                values("EVENT_DRAG_MOTION", 20, "<iiii"), [(170, 120, 20, 10)]),
            ("EVENT_DRAG_BEGIN", 20, "<iiii"): lambda: self.assertEqual(
                values("EVENT_DRAG_BEGIN", 20, "<iiii"), [(150, 110, 50, 10)]),
            ("EVENT_LONG_CLICK_END", 20, "<ii"): lambda: self.assertEqual(
                values("EVENT_LONG_CLICK_END", 20, "<ii"), [(85, 90)]),
            ("EVENT_DRAG_END", 20, "<ii"): lambda: self.assertEqual(values("EVENT_DRAG_END", 20, "<ii"), [(170, 120)]),
        }
        self.assertEqual(documented_fields(), set(checks), "the README's event tables and this test differ")
        for field, check in sorted(checks.items(), key=str):
            with self.subTest(field=field):
                check()
        # What the tables say besides the rows: a click is a copy of the left button's release, and
        # a long click's begin carries nothing but the position.
        (click, *_), (release, *_) = events("EVENT_CLICK"), button(BUTTON_UP, 1, 70, 65)
        self.assertEqual(click[8:28], release[8:28])
        (begin,) = events("EVENT_LONG_CLICK_BEGIN")
        self.assertEqual(begin[8:20] + begin[28:], bytes(12 + 28))

    def test_the_type_numbers(self):
        text = readme_section("What an event holds")
        for name, number in [("quit", QUIT), ("key down", KEY_DOWN), ("key up", KEY_UP), ("text input", TEXT),
                             ("mouse motion", MOTION), ("button down", BUTTON_DOWN), ("button up", BUTTON_UP),
                             ("wheel", WHEEL), ("window event", WINDOW)]:
            with self.subTest(event=name):
                self.assertIn("%s (%d)" % (name, number), text)


TITLE_BAR = (41, 74, 122)  # the UI library's title bar of the window that has the focus


def title_bar_corner(shot, size):
    """Top-left corner of the focused window's title bar on a screenshot, or None."""
    for y in range(size[1]):
        row = [x for x in range(size[0]) if all(abs(a - b) <= 12 for a, b in zip(shot.pixel(x, y), TITLE_BAR))]
        if row:
            return row[0], y
    return None


@unittest.skipUnless(shutil.which("xwd"), "xwd takes the screenshots")
class DebugWindowPlacementTest(FolderTestCase):
    SIZE = (640, 480)

    def shoot(self, placed, plot_first=False):
        """A screenshot of a window whose UI manager lists a panel element last (after a plot at the
        window's top-left corner with `plot_first`), placed at the bottom-right corner or not."""
        window = oe.Window_(oe.iVec4(0, 0, *self.SIZE))
        ui = window.create(oe.UIManager_)
        if plot_first:
            plot = ui.create(oe.Plot, "A plot")
            plot.position = oe.Vec2(0, 0)
            plot.size = oe.Vec2(200, 150)

        class Panel(oe.UIElement):
            def buildFrame(self):
                ui.markdown("# Panel\nsome text")

        panel = ui.create(Panel)
        if placed:
            panel.position = oe.Vec2(630, 470)  # the window's bottom-right corner there
            panel.pivot = oe.Vec2(1, 1)
        return capture_while_running(window, self.SIZE, 60, frames=(12, 20))

    def test_position_and_pivot_place_the_debug_window(self):
        # Inside its one-pixel border, 400 x 400 from (630, 470) up and left, or where the UI library
        # puts it.
        for placed, corner in [(False, (61, 61)), (True, (231, 71))]:
            with self.subTest(placed=placed):
                self.assertEqual(title_bar_corner(self.shoot(placed), self.SIZE), corner)

    def test_after_a_plot(self):
        # The plot has the focus and the Debug window's title bar is dim: its background fills
        # (231..629, 71..469), and the scene shows left of it.
        shot = self.shoot(True, plot_first=True)
        self.assertTrue(all(8 <= c <= 40 for c in shot.pixel(600, 440)), shot.pixel(600, 440))
        self.assertTrue(all(c <= 4 for c in shot.pixel(225, 300)), shot.pixel(225, 300))


if __name__ == "__main__":
    unittest.main()
