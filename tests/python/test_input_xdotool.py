"""Real input end to end: under the test display, xdotool presses, moves and
releases the mouse over the engine's window while `run` is looping, and
Python listeners record what the event manager delivers."""
import shutil
import struct
import subprocess
import unittest

import orvoengine as oe
from engine_test import ContextTestCase

SDL_MOUSEMOTION = 0x400
SDL_MOUSEBUTTONDOWN = 0x401
SDL_MOUSEBUTTONUP = 0x402
ENGINE_TYPES = {getattr(oe, name): name for name in (
    "EVENT_CLICK", "EVENT_LONG_CLICK_BEGIN", "EVENT_LONG_CLICK_MOTION", "EVENT_LONG_CLICK_END",
    "EVENT_DRAG_BEGIN", "EVENT_DRAG_MOTION", "EVENT_DRAG_END")}
NAMES = {**ENGINE_TYPES, SDL_MOUSEBUTTONDOWN: "down", SDL_MOUSEBUTTONUP: "up", SDL_MOUSEMOTION: "motion"}

# Where the window is put (no window manager runs on the test display, so SDL
# places it exactly there).
LEFT, TOP = 200, 150


def xdotool(*args):
    subprocess.run(["xdotool", *map(str, args)], check=True, timeout=10)


def move(x, y):
    xdotool("mousemove", LEFT + x, TOP + y)


class Recorder(oe.EventListener_):
    def __init__(self, manager, session, name, handles=()):
        super().__init__(manager)
        self.session = session
        self.name = name
        self.handles = set(handles)

    def handleEvent_(self, window, event):
        t = struct.unpack_from("<I", event)[0]
        if t in NAMES:
            self.session.log.append((self.name, NAMES[t], self.session.frame, bytes(event)))
        return t in self.handles


class Session:
    """A window whose loop plays a script of input actions, one per time
    (milliseconds after the start), and closes after the last one."""

    def __init__(self, script, end_ms):
        self.window = oe.Window_(oe.iVec4(LEFT, TOP, 320, 240))
        self.timers = self.window.create(oe.TimerManager)
        self.events = self.window.create(oe.EventManager_)
        self.frame = 0
        self.log = []
        self.counter = self.timers.addAbsoluteTimer(self.count_frame, 0.0, True)
        # Let the window be mapped and the pointer settle before the script.
        start = 150
        move(-50, -50)
        for ms, action in script:
            self.timers.addAbsoluteTimer(action, (start + ms) / 1000.0, False)
        self.timers.addAbsoluteTimer(self.window.close, (start + end_ms) / 1000.0, False)

    def count_frame(self):
        self.frame += 1

    def run(self):
        try:
            self.window.run()
        finally:
            xdotool("mouseup", 1)
            xdotool("mouseup", 3)
            self.counter.cancel()
            for listener in self.events.getElements():
                listener.delete()

    def names(self, listener=None):
        return [n for who, n, _, _ in self.log if (listener is None or who == listener) and n != "motion"]

    def entries(self, name):
        return [(frame, data) for _, n, frame, data in self.log if n == name]


@unittest.skipUnless(shutil.which("xdotool"), "xdotool is needed to drive real input")
class RealInputTest(ContextTestCase):
    def test_click_drag_and_right_drag(self):
        session = Session([
            # A click: press and release 100 ms apart at nearly the same spot.
            (0, lambda: move(50, 50)),
            (100, lambda: xdotool("mousedown", 1)),
            (200, lambda: move(52, 51)),
            (300, lambda: xdotool("mouseup", 1)),
            # A drag.
            (450, lambda: move(100, 100)),
            (550, lambda: xdotool("mousedown", 1)),
            (650, lambda: move(150, 110)),
            (750, lambda: move(170, 120)),
            (850, lambda: xdotool("mouseup", 1)),
            # A drag with the right button alone.
            (1000, lambda: move(60, 60)),
            (1100, lambda: xdotool("mousedown", 3)),
            (1200, lambda: move(160, 160)),
            (1300, lambda: xdotool("mouseup", 3)),
        ], 1450)
        session.events.create(Recorder, session, "a")
        session.run()
        self.assertEqual(session.names(), [
            "down", "up", "EVENT_CLICK",
            "down", "EVENT_DRAG_BEGIN", "EVENT_DRAG_MOTION", "up", "EVENT_DRAG_END",
            "down", "up"])
        (release_frame, release), = session.entries("up")[:1]
        (click_frame, click), = session.entries("EVENT_CLICK")
        self.assertEqual(click_frame, release_frame)
        self.assertEqual(click[8:], release[8:])
        (_, begin), = session.entries("EVENT_DRAG_BEGIN")
        self.assertEqual(struct.unpack_from("<iiii", begin, 20), (150, 110, 50, 10))
        (_, motion), = session.entries("EVENT_DRAG_MOTION")
        self.assertEqual(struct.unpack_from("<iiii", motion, 20), (170, 120, 20, 10))
        (_, end), = session.entries("EVENT_DRAG_END")
        self.assertEqual(end[16], 1)  # the left button
        self.assertEqual(struct.unpack_from("<ii", end, 20), (170, 120))

    def test_long_click(self):
        session = Session([
            (0, lambda: move(80, 90)),
            (100, lambda: xdotool("mousedown", 1)),
            (800, lambda: move(85, 90)),
            (900, lambda: xdotool("mouseup", 1)),
        ], 1000)
        session.events.create(Recorder, session, "a")
        session.run()
        self.assertEqual(session.names(), ["down", "EVENT_LONG_CLICK_BEGIN", "EVENT_LONG_CLICK_MOTION", "up",
                                           "EVENT_LONG_CLICK_END"])
        (_, begin), = session.entries("EVENT_LONG_CLICK_BEGIN")
        # Zero but the type, the push time SDL stamps, and the position.
        self.assertEqual(begin[8:20] + begin[28:], bytes(12 + 28))
        self.assertEqual(struct.unpack_from("<ii", begin, 20), (80, 90))
        (press_frame, _), = session.entries("down")
        (begin_frame, _), = session.entries("EVENT_LONG_CLICK_BEGIN")
        self.assertGreater(begin_frame, press_frame)

    def test_the_newer_listener_handles_first_and_stops_detection(self):
        session = Session([
            (0, lambda: move(40, 40)),
            (100, lambda: xdotool("mousedown", 1)),
            (200, lambda: xdotool("mouseup", 1)),
        ], 300)
        session.events.create(Recorder, session, "older")
        session.events.create(Recorder, session, "newer", {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP})
        session.run()
        self.assertEqual(session.names("newer"), ["down", "up"])
        self.assertEqual(session.names("older"), [])

    def test_a_listener_counts_clicks_and_closes_on_escape(self):
        class GameInput(oe.EventListener_):
            def __init__(self, manager):
                super().__init__(manager)
                self.clicks = 0
                self.closed_at = None

            def handleEvent_(self, window, event):
                event_type = struct.unpack_from("<I", event, 0)[0]
                if event_type == 256 or (event_type == 768 and struct.unpack_from("<i", event, 20)[0] == 27):
                    self.closed_at = oe.Clock.getAbsoluteTime()
                    window.close()
                    return True
                if event_type == oe.EVENT_CLICK:
                    self.clicks += 1
                    return True
                return False

        session = Session([
            (0, lambda: move(30, 30)),
            (100, lambda: xdotool("click", 1)),
            (250, lambda: xdotool("click", 1)),
            (400, lambda: xdotool("key", "Escape")),
        ], 3000)  # the listener closes long before
        listener = session.events.create(GameInput)
        started = oe.Clock.getAbsoluteTime()
        session.run()
        self.assertEqual(listener.clicks, 2)
        self.assertIsNotNone(listener.closed_at)
        self.assertLess(oe.Clock.getAbsoluteTime() - started, 2500)


if __name__ == "__main__":
    unittest.main()
