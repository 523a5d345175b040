"""The event helper of the examples (examples/events.py) reads the events the engine delivers: events
built with SDL's own structure layouts (ctypes) and pushed into SDL's queue, and real input driven by
xdotool on the test display, with the engine's clicks, long clicks and drags made from it. Its layout
is the one the README's "What an event holds" tables give. Every wait is a number of frames."""
import ctypes
import os
import re
import shutil
import sys
import unittest

import orvoengine as oe
from testkit import docs
from testkit.cases import ContextTestCase
from testkit.screen import find_window, xdotool

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "examples"))
import events  # noqa: E402

SDL = ctypes.CDLL("libSDL2-2.0.so.0")
SDL.SDL_PushEvent.argtypes = [ctypes.c_void_p]

u8, u16, u32, i32 = ctypes.c_uint8, ctypes.c_uint16, ctypes.c_uint32, ctypes.c_int32
HEAD = [("type", u32), ("timestamp", u32), ("windowID", u32)]


# SDL 2's event structures, as SDL_events.h and SDL_keyboard.h declare them: ctypes lays the fields
# out by the C rules, independently of the offsets the helper reads.
class Keysym(ctypes.Structure):
    _fields_ = [("scancode", i32), ("sym", i32), ("mod", u16), ("unused", u32)]


class KeyboardEvent(ctypes.Structure):
    _fields_ = HEAD + [("state", u8), ("repeat", u8), ("padding2", u8), ("padding3", u8), ("keysym", Keysym)]


class TextInputEvent(ctypes.Structure):
    _fields_ = HEAD + [("text", ctypes.c_char * 32)]


class MouseMotionEvent(ctypes.Structure):
    _fields_ = HEAD + [("which", u32), ("state", u32), ("x", i32), ("y", i32), ("xrel", i32), ("yrel", i32)]


class MouseButtonEvent(ctypes.Structure):
    _fields_ = HEAD + [("which", u32), ("button", u8), ("state", u8), ("clicks", u8), ("padding1", u8),
                       ("x", i32), ("y", i32)]


class MouseWheelEvent(ctypes.Structure):
    _fields_ = HEAD + [("which", u32), ("x", i32), ("y", i32), ("direction", u32), ("preciseX", ctypes.c_float),
                       ("preciseY", ctypes.c_float), ("mouseX", i32), ("mouseY", i32)]


class WindowEvent(ctypes.Structure):
    _fields_ = HEAD + [("event", u8), ("padding1", u8), ("padding2", u8), ("padding3", u8), ("data1", i32),
                       ("data2", i32)]


class QuitEvent(ctypes.Structure):
    _fields_ = [("type", u32), ("timestamp", u32)]


def push(structure):
    buffer = ctypes.create_string_buffer(bytes(structure), 56)
    assert SDL.SDL_PushEvent(buffer) == 1


class Recorder(oe.EventListener_):
    """Decodes every event it is offered and leaves it unhandled (so the engine goes on detecting
    clicks and drags)."""

    def __init__(self, manager, session):
        super().__init__(manager)
        self.session = session

    def handleEvent_(self, window, event):
        self.session.seen.append(events.decode(event))
        return False


class Session:
    """A window whose frames play `steps`, each (action, awaited): the action runs at the start of the
    step (in a later frame than the step before), then the step waits until awaited(decoded events
    since the action) is true, for at most LIMIT frames (the action is made again every AGAIN frames,
    for input sent before the window could take it)."""

    LIMIT, AGAIN = 1500, 150

    def __init__(self, rect, steps):
        self.window = oe.Window_(oe.iVec4(*rect))
        self.timers = self.window.create(oe.TimerManager)  # first: its timers run before the events are read
        self.manager = self.window.create(oe.EventManager_)
        self.manager.create(Recorder, self)
        self.seen = []
        self.steps = list(steps)
        self.start, self.frames, self.failure = 0, 0, None
        self.timers.addAbsoluteTimer(self.frame, 0.0, True)

    def since_action(self):
        return self.seen[self.start:]

    def frame(self):
        if not self.steps:
            self.window.close()
            return
        action, awaited = self.steps[0]
        if self.frames and awaited(self.since_action()):
            self.steps.pop(0)
            self.frames = 0
            return
        if self.frames % self.AGAIN == 0:
            self.start = len(self.seen)
            action()
        self.frames += 1
        if self.frames > self.LIMIT:
            self.failure = "%d frames without the awaited events; the last seen: %r" % (self.LIMIT, self.seen[-8:])
            self.window.close()

    def run(self):
        self.window.run()
        return self.failure


def kinds(seen):
    return [e.kind for e in seen]


def first(seen, kind, **fields):
    """The first decoded event of `kind` whose fields have the given values, or None."""
    return next((e for e in seen if e.kind == kind and all(getattr(e, k) == v for k, v in fields.items())), None)


class ReadmeAgreementTest(unittest.TestCase):
    def readme_layout(self):
        """(kind, offset, format) of every field the README's event tables give, one per value."""
        section = docs.section(docs.read("README.md"), "What an event holds")
        found = set()
        for row in re.findall(r"^\|(.+)\|$", section, flags=re.M):
            cells = [c.strip() for c in row.split("|")]
            if len(cells) != 4 or not cells[2].isdigit():
                continue  # the header, its rule, and the rows of events without fields
            numbers = [int(n) for n in re.findall(r"\((\d+)\)", cells[0])]
            numbers += [getattr(oe, n) for n in re.findall(r"`(EVENT_\w+)`", cells[0])]
            offset, layout = int(cells[2]), cells[3].strip("`")
            if layout.endswith("s"):
                values = [(offset, layout)]
            else:
                values = [(offset + 4 * i if c in "iIf" else offset, "<" + c) for i, c in enumerate(layout[1:])]
            self.assertEqual(len(values) == 1 or all(c in "iIf" for c in layout[1:]), True, row)
            for number in numbers:
                found.update((events.KINDS[number], o, f) for o, f in values)
        return found

    def test_the_helper_reads_what_the_readme_says(self):
        helper = {(kind, offset, layout) for kind, fields in events.LAYOUT.items() for _, offset, layout in fields}
        self.assertEqual(self.readme_layout(), helper)
        self.assertEqual(set(events.LAYOUT), set(events.KINDS.values()) | {events.OTHER})

    def test_key_codes(self):
        self.assertEqual((events.K_a, events.K_z, events.K_0, events.K_9), (97, 122, 48, 57))
        self.assertEqual(events.key("A"), events.K_a)
        self.assertEqual(events.key("["), 91)
        self.assertEqual((events.K_F1, events.K_F12, events.K_ESCAPE, events.K_RIGHT), (0x4000003A, 0x40000045, 27,
                                                                                         0x4000004F))

    def test_an_event_of_no_known_kind(self):
        e = events.decode(bytes([0x34, 0x12]) + bytes(54))
        self.assertEqual((e.type, e.kind, e.key, e.x), (0x1234, events.OTHER, None, None))
        self.assertFalse(e.shift)
        self.assertEqual(repr(e), "Event(other)")


class PushedEventsTest(ContextTestCase):
    def test_every_kind_pushed_with_sdl(self):
        key = KeyboardEvent(type=0x300, state=1, repeat=1, keysym=Keysym(scancode=4, sym=ord("a"), mod=0x1 | 0x40))
        key_up = KeyboardEvent(type=0x301, keysym=Keysym(scancode=41, sym=27, mod=0x200))
        text = TextInputEvent(type=0x303, text="é!".encode())
        motion = MouseMotionEvent(type=0x400, state=4, x=31, y=32, xrel=-3, yrel=4)
        wheel = MouseWheelEvent(type=0x403, x=-1, y=2, preciseX=-1.5, preciseY=2.25, mouseX=70, mouseY=71)
        window = WindowEvent(type=0x200, event=99)  # no event of SDL's own has that number
        down = MouseButtonEvent(type=0x401, button=1, state=1, clicks=2, x=50, y=60)
        up = MouseButtonEvent(type=0x402, button=1, clicks=2, x=52, y=61)

        def push_all():
            for structure in (key, key_up, text, motion, wheel, window, QuitEvent(type=0x100), down, up):
                push(structure)

        session = Session((100, 100, 160, 120), [(push_all, lambda seen: first(seen, events.CLICK))])
        session.manager.longClickTimeout = 10 ** 6  # the pushed press and release are frames apart
        self.assertIsNone(session.run())
        seen = session.seen

        e = first(seen, events.KEY_DOWN)
        self.assertEqual((e.type, e.key, e.scancode, e.mods, e.repeat), (0x300, events.K_a, 4, 0x41, True))
        self.assertEqual((e.shift, e.ctrl, e.alt), (True, True, False))
        self.assertEqual(repr(e), "Event(key_down, scancode=4, key=97, mods=65, repeat=True)")
        e = first(seen, events.KEY_UP)
        self.assertEqual((e.key, e.scancode, e.alt, e.repeat), (events.K_ESCAPE, 41, True, None))
        self.assertEqual(first(seen, events.TEXT_INPUT).text, "é!")
        e = first(seen, events.MOUSE_MOTION)
        self.assertEqual((e.x, e.y, e.dx, e.dy, e.buttons, e.button), (31, 32, -3, 4, 4, None))
        e = first(seen, events.MOUSE_WHEEL)
        self.assertEqual((e.wheel_x, e.wheel_y, e.precise_x, e.precise_y, e.x, e.y), (-1, 2, -1.5, 2.25, 70, 71))
        self.assertIsNotNone(first(seen, events.WINDOW, window_event=99))
        self.assertIsNotNone(first(seen, events.QUIT))
        e = first(seen, events.MOUSE_DOWN)
        self.assertEqual((e.button, e.clicks, e.x, e.y), (events.BUTTON_LEFT, 2, 50, 60))
        e = first(seen, events.MOUSE_UP)
        self.assertEqual((e.button, e.clicks, e.x, e.y), (events.BUTTON_LEFT, 2, 52, 61))
        # The engine's click, a copy of the release, comes after it.
        e = first(seen, events.CLICK)
        self.assertEqual((e.type, e.x, e.y, e.dx), (oe.EVENT_CLICK, 52, 61, None))
        self.assertLess(kinds(seen).index(events.MOUSE_UP), kinds(seen).index(events.CLICK))


@unittest.skipUnless(shutil.which("xdotool"), "xdotool drives real input")
class RealInputTest(ContextTestCase):
    LEFT, TOP, SIZE = 220, 170, (320, 240)

    def move(self, x, y):
        xdotool("mousemove", self.LEFT + x, self.TOP + y)

    def test_keys_mouse_and_the_engines_events(self):
        key_cases = [("a", events.K_a), ("z", events.K_z), ("5", events.K_5), ("Escape", events.K_ESCAPE),
                     ("Return", events.K_RETURN), ("Tab", events.K_TAB), ("space", events.K_SPACE),
                     ("BackSpace", events.K_BACKSPACE), ("Delete", events.K_DELETE), ("Right", events.K_RIGHT),
                     ("Left", events.K_LEFT), ("Up", events.K_UP), ("Down", events.K_DOWN), ("F1", events.K_F1),
                     ("F12", events.K_F12), ("Home", events.K_HOME), ("End", events.K_END),
                     ("Page_Up", events.K_PAGEUP), ("Page_Down", events.K_PAGEDOWN), ("Insert", events.K_INSERT),
                     ("Shift_L", events.K_LSHIFT), ("Shift_R", events.K_RSHIFT), ("Control_L", events.K_LCTRL),
                     ("Control_R", events.K_RCTRL), ("Alt_L", events.K_LALT),
                     ("bracketleft", events.key("["))]

        def pressed(code):
            return lambda seen: first(seen, events.KEY_DOWN, key=code) and first(seen, events.KEY_UP, key=code)

        steps = [
            (lambda: None, lambda seen: find_window(self.SIZE) is not None),
            (lambda: self.move(40, 50), lambda seen: first(seen, events.MOUSE_MOTION, x=40, y=50)),
        ]
        steps += [(lambda name=name: xdotool("key", name), pressed(code)) for name, code in key_cases]
        steps += [
            # Shift and Ctrl held: the key code stays the letter's, the text is the capital.
            (lambda: xdotool("key", "shift+b"),
             lambda seen: first(seen, events.KEY_DOWN, key=events.K_b) and first(seen, events.TEXT_INPUT, text="B")),
            (lambda: xdotool("key", "ctrl+c"), lambda seen: first(seen, events.KEY_DOWN, key=events.K_c)),
            (lambda: xdotool("click", 3), lambda seen: first(seen, events.MOUSE_UP, button=events.BUTTON_RIGHT)),
            (lambda: xdotool("click", 4), lambda seen: first(seen, events.MOUSE_WHEEL)),
            (lambda: xdotool("click", 5), lambda seen: first(seen, events.MOUSE_WHEEL)),
            (lambda: xdotool("click", 1), lambda seen: first(seen, events.CLICK)),
            # A drag: pressed at (40, 50), moved by (60, 30), then by (10, 5), released.
            (lambda: xdotool("mousedown", 1), lambda seen: first(seen, events.MOUSE_DOWN, button=1)),
            (lambda: self.move(100, 80), lambda seen: first(seen, events.DRAG_BEGIN)),
            (lambda: self.move(110, 85), lambda seen: first(seen, events.DRAG_MOTION)),
            (lambda: xdotool("mouseup", 1), lambda seen: first(seen, events.DRAG_END)),
            # A long click (the timeout set to 0 by the step before): held, moved, released.
            (self.long_clicks, lambda seen: True),
            (lambda: xdotool("mousedown", 1), lambda seen: first(seen, events.LONG_CLICK_BEGIN)),
            (lambda: self.move(112, 88), lambda seen: first(seen, events.LONG_CLICK_MOTION)),
            (lambda: xdotool("mouseup", 1), lambda seen: first(seen, events.LONG_CLICK_END)),
            (lambda: self.move(-60, -60), lambda seen: first(seen, events.WINDOW, window_event=events.WINDOW_LEAVE)),
        ]
        self.move(-60, -60)
        self.session = Session((self.LEFT, self.TOP) + self.SIZE, steps)
        self.session.manager.longClickTimeout = 10 ** 6  # no long click until long_clicks
        try:
            failure = self.session.run()
        finally:
            xdotool("mouseup", 1, check=False)
        self.assertIsNone(failure)
        seen = self.session.seen

        self.assertTrue(first(seen, events.WINDOW, window_event=events.WINDOW_ENTER))
        e = first(seen, events.KEY_DOWN, key=events.K_a)
        self.assertEqual((e.scancode, e.repeat, e.shift), (4, False, False))  # 4: the key A's place
        self.assertTrue(first(seen, events.TEXT_INPUT, text="a"))
        self.assertTrue(first(seen, events.KEY_DOWN, key=events.K_b).shift)
        self.assertTrue(first(seen, events.KEY_DOWN, key=events.K_c).ctrl)
        self.assertEqual([e.wheel_y for e in seen if e.kind == events.MOUSE_WHEEL], [1, -1])  # 4 away, 5 towards
        e = first(seen, events.MOUSE_DOWN, button=events.BUTTON_RIGHT)
        self.assertEqual((e.x, e.y), (40, 50))
        e = first(seen, events.CLICK)
        self.assertEqual((e.x, e.y), (40, 50))
        e = first(seen, events.DRAG_BEGIN)
        self.assertEqual((e.x, e.y, e.dx, e.dy), (100, 80, 60, 30))
        e = first(seen, events.DRAG_MOTION)
        self.assertEqual((e.x, e.y, e.dx, e.dy), (110, 85, 10, 5))
        e = first(seen, events.DRAG_END)
        self.assertEqual((e.x, e.y), (110, 85))
        e = first(seen, events.LONG_CLICK_BEGIN)
        self.assertEqual((e.x, e.y), (110, 85))
        e = first(seen, events.LONG_CLICK_MOTION)
        self.assertEqual((e.x, e.y, e.dx, e.dy), (112, 88, 2, 3))
        e = first(seen, events.LONG_CLICK_END)
        self.assertEqual((e.x, e.y), (112, 88))
        motion = [e for e in seen if e.kind == events.MOUSE_MOTION and (e.x, e.y) == (112, 88)][0]
        self.assertEqual(motion.buttons, 1)  # the left button held

    def long_clicks(self):
        self.session.manager.longClickTimeout = 0


if __name__ == "__main__":
    unittest.main()
