"""Event listeners and the event manager as scripts see them: SDL events
pushed into SDL's queue reach Python listeners, newest first, and unhandled
left presses and releases become clicks."""
import ctypes
import gc
import struct
import unittest

import orvoengine as oe
from testkit.cases import ContextTestCase

SDL = ctypes.CDLL("libSDL2-2.0.so.0")
SDL.SDL_PeepEvents.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_uint32, ctypes.c_uint32]
SDL_GETEVENT = 2
SDL_QUIT = 0x100
SDL_KEYDOWN = 0x300
SDL_MOUSEBUTTONDOWN = 0x401
SDL_MOUSEBUTTONUP = 0x402
SDL_USEREVENT = 0x8000
EVENT_NAMES = ["EVENT_CLICK", "EVENT_LONG_CLICK_BEGIN", "EVENT_LONG_CLICK_MOTION", "EVENT_LONG_CLICK_END",
               "EVENT_DRAG_BEGIN", "EVENT_DRAG_MOTION", "EVENT_DRAG_END"]
# Types the tests look at; SDL's own window events are left aside.
WATCHED = {SDL_QUIT, SDL_KEYDOWN, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP, SDL_USEREVENT + 100,
           SDL_USEREVENT + 101, SDL_USEREVENT + 102} | {getattr(oe, n) for n in EVENT_NAMES}


def event_bytes(event_type, payload=b""):
    data = struct.pack("<I", event_type) + payload
    return data + bytes(56 - len(data))


def button_event(event_type, button, x, y):
    return event_bytes(event_type, struct.pack("<IIIBBBBii", 0, 0, 0, button, 1, 1, 0, x, y))


def push(data):
    buffer = ctypes.create_string_buffer(data, 56)
    assert SDL.SDL_PushEvent(buffer) == 1


def take_queued():
    """Types of the events left in SDL's queue (emptying it)."""
    types = []
    buffer = ctypes.create_string_buffer(56)
    while SDL.SDL_PeepEvents(buffer, 1, SDL_GETEVENT, 0, 0xFFFFFFFF) > 0:
        types.append(struct.unpack_from("<I", buffer.raw)[0])
    return types


def type_of(event):
    return struct.unpack_from("<I", event)[0]


class Env:
    """A window with a timer manager (first, so that its per-frame timers run
    before the events are polled in the same frame), an event manager and a
    frame counter."""

    def __init__(self):
        self.window = oe.Window_(oe.iVec2(200, 150))
        self.timers = self.window.create(oe.TimerManager)
        self.events = self.window.create(oe.EventManager_)
        self.frame = 0
        self.log = []
        # Scheduled actions, (ms, order, action), and when the last one ran.
        self.pending = []
        self.last_ms = 0
        self.last_frame = 0
        self.last_time = None
        self.counter = self.timers.addAbsoluteTimer(self.count_frame, 0.0, True)
        take_queued()


    def count_frame(self):
        """Called first in every frame, before the events are polled: counts the frame and runs the
        scheduled actions that are due."""
        self.frame += 1
        now = oe.Clock.getAbsoluteTime()
        if self.last_time is None:
            self.last_time = now
        while self.pending:
            ms, _, action = self.pending[0]
            gap = ms - self.last_ms
            # Lower bounds only: a slow frame delays an action, never brings it early, and never
            # makes two actions meant for different frames share one.
            if self.frame - self.last_frame < (1 if gap > 0 else 0) or now - self.last_time < gap:
                break
            self.pending.pop(0)
            self.last_ms, self.last_frame, self.last_time = ms, self.frame, now
            action()

    def at(self, ms, action):
        """Runs `action` at least `ms` ms after the run began, and at least as long after the action
        scheduled before it as their times differ, in a later frame when the times differ (counted
        from the frames drawn, so that a loaded machine only makes the run longer)."""
        self.pending.append((ms, len(self.pending), action))
        self.pending.sort(key=lambda entry: entry[:2])

    def run_for(self, ms):
        self.at(ms, self.window.close)
        self.window.run()

    def logged(self, name=None):
        return [(n, t) for n, t, _, _ in self.log if name is None or n == name]


class Recorder(oe.EventListener_):
    """Logs (name, type, frame, bytes) of every watched event it is offered and
    handles the types it was told to."""

    def __init__(self, manager, env, name, handles=()):
        super().__init__(manager)
        self.env = env
        self.name = name
        self.handles = set(handles)
        self.windows = []

    def handleEvent_(self, window, event):
        t = type_of(event)
        if t in WATCHED:
            self.env.log.append((self.name, t, self.env.frame, bytes(event)))
            self.windows.append(window)
        return t in self.handles


class EventTest(ContextTestCase):
    def setUp(self):
        super().setUp()
        self.env = Env()
        self.events = self.env.events

    def tearDown(self):
        take_queued()
        del self.env, self.events
        super().tearDown()

    def test_event_types_are_module_attributes(self):
        values = [getattr(oe, name) for name in EVENT_NAMES]
        self.assertTrue(all(isinstance(v, int) for v in values))
        self.assertEqual(values, list(range(values[0], values[0] + 7)))
        self.assertGreaterEqual(values[0], SDL_USEREVENT)

    def test_manager_properties_and_construction(self):
        self.assertEqual(self.events.maxDistanceForClick, 20.0)
        self.assertEqual(self.events.longClickTimeout, 500)
        self.events.maxDistanceForClick = 7.5
        self.events.longClickTimeout = 250
        self.assertEqual((self.events.maxDistanceForClick, self.events.longClickTimeout), (7.5, 250))
        self.assertIsInstance(self.events, oe.Component)
        self.assertIsInstance(self.events, oe.Manager)
        self.assertIs(self.events.window, self.env.window)
        self.assertIn(self.events, self.env.window.getElements())
        with self.assertRaises(TypeError):
            oe.EventListener_(self.env.window)
        with self.assertRaises(TypeError):
            oe.SDL_Event()
        listener = self.events.create(Recorder, self.env, "a")
        self.assertIs(listener.window, self.env.window)
        self.assertIs(listener.manager, self.events)
        self.assertEqual(self.events.getElements(), [listener])

    def test_press_and_release_make_a_click_in_the_release_frame(self):
        env = self.env
        self.events.create(Recorder, env, "a")
        # Press and release are a frame or more apart; a frame that takes long on a loaded machine
        # must not turn the click into a long click.
        self.events.longClickTimeout = 5000
        env.at(1, lambda: push(button_event(SDL_MOUSEBUTTONDOWN, 1, 40, 50)))
        env.at(100, lambda: push(button_event(SDL_MOUSEBUTTONUP, 1, 42, 51)))
        env.run_for(250)
        self.assertEqual(env.logged(), [("a", SDL_MOUSEBUTTONDOWN), ("a", SDL_MOUSEBUTTONUP), ("a", oe.EVENT_CLICK)])
        _, _, press_frame, _ = env.log[0]
        _, _, release_frame, release = env.log[1]
        _, _, click_frame, click = env.log[2]
        self.assertLess(press_frame, release_frame)
        self.assertEqual(click_frame, release_frame)
        # A copy of the release (SDL stamps the time of the push into bytes 4 to 8).
        self.assertEqual(click[8:], release[8:])

    def test_slow_far_and_right_releases_make_no_click(self):
        env = self.env
        self.events.create(Recorder, env, "a")
        self.events.longClickTimeout = 50
        push(button_event(SDL_MOUSEBUTTONDOWN, 1, 40, 50))
        env.at(120, lambda: push(button_event(SDL_MOUSEBUTTONUP, 1, 40, 50)))
        env.at(150, lambda: push(button_event(SDL_MOUSEBUTTONDOWN, 1, 40, 50)))
        env.at(160, lambda: push(button_event(SDL_MOUSEBUTTONUP, 1, 60, 50)))
        env.at(170, lambda: push(button_event(SDL_MOUSEBUTTONDOWN, 3, 40, 50)))
        env.at(180, lambda: push(button_event(SDL_MOUSEBUTTONUP, 3, 40, 50)))
        env.run_for(300)
        self.assertEqual([t for _, t in env.logged()], [SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP] * 3)

    def test_listeners_are_asked_newest_first_until_one_handles(self):
        env = self.env
        self.events.create(Recorder, env, "older")
        self.events.create(Recorder, env, "plain")
        self.events.create(oe.EventListener_)  # the engine's own listener handles nothing
        first = self.events.createAt(Recorder, 0, env, "first")  # placed first: asked last
        self.events.create(Recorder, env, "newer", {SDL_KEYDOWN})
        self.assertIs(self.events.getElements()[0], first)
        push(event_bytes(SDL_QUIT))
        push(event_bytes(SDL_KEYDOWN))
        env.run_for(50)
        self.assertEqual(env.logged(), [("newer", SDL_QUIT), ("plain", SDL_QUIT), ("older", SDL_QUIT),
                                        ("first", SDL_QUIT), ("newer", SDL_KEYDOWN)])

    def test_a_handling_listener_stops_click_detection(self):
        env = self.env
        self.events.create(Recorder, env, "older")
        self.events.create(Recorder, env, "newer", {SDL_MOUSEBUTTONUP})
        push(button_event(SDL_MOUSEBUTTONDOWN, 1, 10, 10))
        push(button_event(SDL_MOUSEBUTTONUP, 1, 10, 10))
        env.run_for(60)
        self.assertEqual(env.logged(), [("newer", SDL_MOUSEBUTTONDOWN), ("older", SDL_MOUSEBUTTONDOWN),
                                        ("newer", SDL_MOUSEBUTTONUP)])

    def test_inactive_listeners_are_skipped(self):
        env = self.env
        skipped = self.events.create(Recorder, env, "skipped")
        self.events.create(Recorder, env, "kept")
        skipped.active = False
        self.assertFalse(skipped.active)
        push(event_bytes(SDL_QUIT))
        env.run_for(40)
        self.assertEqual(env.logged(), [("kept", SDL_QUIT)])

    def test_hook_results_none_counts_as_false(self):
        cases = [(None, False), (True, True), (False, False), (1, True), (0, False), (0.5, True)]
        for result, handled in cases:
            with self.subTest(result=result):
                env = self.env if result is None else Env()

                class Returns(oe.EventListener_):
                    def handleEvent_(self, window, event):
                        return result

                env.events.create(Recorder, env, "behind")
                env.events.create(Returns)
                push(event_bytes(SDL_QUIT))
                env.run_for(40)
                self.assertEqual(env.logged(), [] if handled else [("behind", SDL_QUIT)])

    def test_hook_result_without_truth_value_ends_run(self):
        class Refused(Exception):
            pass

        class Undecided:
            def __bool__(self):
                raise Refused("no truth value here")

        # A result without a numeric truth value is the binding layer's cast error; an error raised by
        # the result's __bool__ comes out of run as it was raised.
        cast_error = (RuntimeError, "^Unable to cast Python instance")
        cases = [("handleEvent_", "yes", cast_error), ("handleEvent_", "", cast_error),
                 ("handleEvent_", [], cast_error), ("handleEvent_", Undecided(), (Refused, "^no truth value here$")),
                 ("_processEvent", "x", cast_error),
                 ("_processEvent", Undecided(), (Refused, "^no truth value here$"))]
        for index, (hook, result, (error, message)) in enumerate(cases):
            with self.subTest(hook=hook, result=result):
                env = self.env if index == 0 else Env()

                def returns(self, window, event):
                    return result

                if hook == "handleEvent_":
                    env.events.create(type("Returns", (oe.EventListener_,), {hook: returns}))
                else:
                    env.events.delete()
                    env.window.create(type("Returns", (oe.EventManager_,), {hook: returns}))
                push(event_bytes(SDL_QUIT))
                env.at(2000, env.window.close)
                with self.assertRaisesRegex(error, message):
                    env.window.run()
                take_queued()

    def test_events_are_writable_snapshots(self):
        env = self.env
        kept = []

        class Writer(oe.EventListener_):
            def handleEvent_(self, window, event):
                if type_of(event) != SDL_USEREVENT + 100:
                    return False
                view = memoryview(event)
                kept.append((event, view.nbytes, view.format, view.readonly, view.itemsize, view.ndim))
                view[0:4] = struct.pack("<I", SDL_QUIT)
                view[40] = 7
                return False

        self.events.create(Recorder, env, "older")
        self.events.create(Writer)
        original = event_bytes(SDL_USEREVENT + 100, bytes(range(1, 53)))
        push(original)
        env.run_for(40)
        event, nbytes, fmt, readonly, itemsize, ndim = kept[0]
        self.assertEqual((nbytes, fmt, readonly, itemsize, ndim), (56, "B", False, 1, 1))
        # The writer's copy holds its own writes; the next listener got the original.
        self.assertEqual(type_of(event), SDL_QUIT)
        self.assertEqual(bytes(event)[40], 7)
        self.assertEqual(env.log[0][3][8:], original[8:])
        self.assertEqual(env.log[0][1], SDL_USEREVENT + 100)

    def test_active_broadcasts_on_every_set(self):
        listener = self.events.create(Recorder, self.env, "a")
        calls = []
        listener.onSetActive.bind(lambda: calls.append(listener.active))
        self.assertTrue(listener.active)
        for value in (True, False, False, True):
            listener.active = value
        self.assertEqual(calls, [True, False, False, True])

    def test_on_set_active_is_the_listeners_own_delegate(self):
        listener = self.events.create(Recorder, self.env, "a")
        delegate = listener.onSetActive
        self.assertIsInstance(delegate, oe.Delegate)
        with self.assertRaises(AttributeError):
            listener.onSetActive = oe.Delegate()
        calls = []
        delegate.bind(lambda: calls.append(1))
        listener.active = False
        self.assertEqual(calls, [1])
        # The delegate keeps its listener alive.
        probe = listener.onSetActive
        del listener, delegate
        gc.collect()
        self.events.getElements()[0].delete()
        gc.collect()
        probe.broadcast()  # closed by the deletion, still a valid object
        self.assertEqual(calls, [1])

    def test_argument_mismatch_of_on_set_active(self):
        listener = self.events.create(Recorder, self.env, "a")
        listener.onSetActive.bind(lambda value: None)
        with self.assertRaisesRegex(TypeError, "^Invalid broadcast arguments when calling callback "):
            listener.active = False
        self.assertFalse(listener.active)

    def test_delete_closes_the_delegate(self):
        listener = self.events.create(Recorder, self.env, "a")
        calls = []
        listener.onSetActive.bind(lambda: calls.append("before"))
        listener.delete()
        self.assertTrue(listener.isDeleted())
        listener.onSetActive.bind(lambda: calls.append("after"))
        listener.active = False
        listener.delete()
        self.assertEqual(calls, [])
        self.assertEqual(self.events.getElements(), [])

    def test_listener_deleted_during_an_event_still_gets_it(self):
        env = self.env
        # The script keeps no reference to the listener that gets deleted.
        self.events.create(Recorder, env, "older")

        class Deleter(oe.EventListener_):
            def handleEvent_(self, window, event):
                if type_of(event) == SDL_USEREVENT + 100:
                    for element in self.manager.getElements():
                        if isinstance(element, Recorder):
                            element.delete()
                return False

        self.events.create(Deleter)
        push(event_bytes(SDL_USEREVENT + 100))
        push(event_bytes(SDL_USEREVENT + 101))
        env.run_for(40)
        self.assertEqual(env.logged(), [("older", SDL_USEREVENT + 100)])

    def test_quit_reaches_listeners_and_the_window_stays_open(self):
        env = self.env
        self.events.create(Recorder, env, "a")
        push(event_bytes(SDL_QUIT))
        env.run_for(100)
        self.assertEqual(env.logged(), [("a", SDL_QUIT)])
        self.assertGreater(env.frame, env.log[0][2])

    def test_process_event_override(self):
        env = self.env
        seen = []

        class Filtering(oe.EventManager_):
            def __init__(self, window, passes):
                super().__init__(window)
                self.passes = passes

            def _processEvent(self, window, event):
                t = type_of(event)
                if t in WATCHED:
                    seen.append((t, window))
                if t == SDL_USEREVENT + 101:
                    return True  # ignored by the poll loop; listeners never see it
                return super()._processEvent(window, event)

        window = env.window
        timers = env.timers
        events = window.create(Filtering, True)
        self.events.delete()
        events.create(Recorder, env, "a")
        push(event_bytes(SDL_USEREVENT + 100))
        push(event_bytes(SDL_USEREVENT + 101))
        push(button_event(SDL_MOUSEBUTTONDOWN, 1, 5, 5))
        push(button_event(SDL_MOUSEBUTTONUP, 1, 5, 5))
        timers.addAbsoluteTimer(window.close, 0.05, False)
        window.run()
        self.assertEqual([t for t, _ in seen], [SDL_USEREVENT + 100, SDL_USEREVENT + 101, SDL_MOUSEBUTTONDOWN,
                                                SDL_MOUSEBUTTONUP, oe.EVENT_CLICK])
        self.assertTrue(all(w is window for _, w in seen))
        self.assertEqual([t for _, t in env.logged()], [SDL_USEREVENT + 100, SDL_MOUSEBUTTONDOWN,
                                                        SDL_MOUSEBUTTONUP, oe.EVENT_CLICK])

    def test_errors_end_run_and_leave_queued_events(self):
        env = self.env
        error = ArithmeticError("listener failed")

        class Failing(oe.EventListener_):
            def handleEvent_(self, window, event):
                if type_of(event) == SDL_USEREVENT + 101:
                    raise error
                return False

        self.events.create(Recorder, env, "behind")
        self.events.create(Failing)
        env.at(1, lambda: [push(event_bytes(SDL_USEREVENT + n)) for n in (100, 101, 102)])
        env.at(2000, env.window.close)
        with self.assertRaises(ArithmeticError) as caught:
            env.window.run()
        self.assertIs(caught.exception, error)
        self.assertEqual(env.logged(), [("behind", SDL_USEREVENT + 100)])
        self.assertIn(SDL_USEREVENT + 102, take_queued())
        with self.assertRaisesRegex(RuntimeError, "closed"):
            env.window.getSDLWindow()

    def test_delegate_error_inside_run(self):
        env = self.env
        listener = self.events.create(Recorder, env, "a")
        error = OSError("from a delegate")

        def fails():
            raise error

        listener.onSetActive.bind(fails)
        env.at(10, lambda: setattr(listener, "active", False))
        env.at(2000, env.window.close)
        with self.assertRaises(OSError) as caught:
            env.window.run()
        self.assertIs(caught.exception, error)
        self.assertFalse(listener.active)

    def test_window_gone(self):
        kept = []

        class Keep(oe.EventListener_):
            def handleEvent_(self, window, event):
                kept.append(event)
                return True

        class Log(oe.EventListener_):
            def handleEvent_(self, window, event):
                self.seen = (window, type_of(event))
                return False

        window = oe.Window_(oe.iVec2(64, 48))
        events = window.create(oe.EventManager_)
        listener = events.create(Log)
        keeper = events.create(Keep)
        push(event_bytes(SDL_QUIT))
        window.run(1)
        event = next(e for e in kept if type_of(e) == SDL_QUIT)
        keeper.delete()
        del window
        gc.collect()
        self.assertIsNone(listener.window)
        self.assertIsNone(events.window)
        # The event manager went with its window, and its listeners with it: none is asked again.
        self.assertTrue(events.isDeleted())
        self.assertTrue(listener.isDeleted())
        self.assertEqual(events.getElements(), [])
        self.assertFalse(events._processEvent(None, event))
        self.assertFalse(hasattr(listener, "seen") and listener.seen[0] is None)


if __name__ == "__main__":
    unittest.main()
