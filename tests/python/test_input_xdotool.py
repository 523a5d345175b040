"""Real input end to end: under the test display, xdotool presses, moves and
releases the mouse over the engine's window while `run` is looping, and
Python listeners record what the event manager delivers."""
import shutil
import struct
import unittest

import orvoengine as oe
from testkit.cases import ContextTestCase
from testkit.screen import xdotool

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
    """A window whose loop plays a script of input actions and closes after the last one.

    Each script entry is (ms, action) or (ms, action, awaited): the action runs at least two frames
    after the one before it and at least as many milliseconds after it as their times differ (after
    the awaited event name has been delivered, when one is given). Frames are counted, never timed:
    on a loaded machine a script only takes longer, and every action's input has reached SDL's
    queue before the next one is made."""

    # Milliseconds before the first action: the window gets mapped and the pointer settles.
    START = 150

    def __init__(self, script, end_ms):
        self.window = oe.Window_(oe.iVec4(LEFT, TOP, 320, 240))
        self.timers = self.window.create(oe.TimerManager)
        self.events = self.window.create(oe.EventManager_)
        self.frame = 0
        self.log = []
        self.script = [(ms + self.START, *rest) for ms, *rest in script]
        self.script.append((end_ms + self.START, self.window.close))
        self.last_ms = 0
        self.last_frame = 0
        self.last_time = None
        self.counter = self.timers.addAbsoluteTimer(self.count_frame, 0.0, True)
        move(-50, -50)

    def count_frame(self):
        self.frame += 1
        now = oe.Clock.getAbsoluteTime()
        if self.last_time is None:
            self.last_time = now
        if not self.script:
            return
        ms, action, *awaited = self.script[0]
        if self.frame - self.last_frame < 2 or now - self.last_time < ms - self.last_ms:
            return
        if awaited and awaited[0] not in self.names():
            return
        self.script.pop(0)
        self.last_ms, self.last_frame, self.last_time = ms, self.frame, now
        action()

    def run(self):
        try:
            self.window.run()
        finally:
            xdotool("mouseup", 1)
            xdotool("mouseup", 3)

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
        # Press and release are frames apart: slow frames must not make the click a long click.
        session.events.longClickTimeout = 10000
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
            # Held past the timeout: moved once the long click has begun, then released.
            (800, lambda: move(85, 90), "EVENT_LONG_CLICK_BEGIN"),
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
        session.events.longClickTimeout = 10000  # a press held over slow frames is no long click here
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
            # Only reached if Escape did not close the window, which the test then reports.
            (30000, lambda: None),
        ], 30000)
        session.events.longClickTimeout = 10000
        listener = session.events.create(GameInput)
        session.run()
        self.assertEqual(listener.clicks, 2)
        self.assertIsNotNone(listener.closed_at)
        self.assertTrue(session.script, "the window ran to the end of its script: Escape did not close it")


if __name__ == "__main__":
    unittest.main()
