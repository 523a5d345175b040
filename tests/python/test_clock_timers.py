"""Clocks and timers: Chrono countdowns, the absolute time, and timers that
fire on simulation steps or on SDL ticks, with catch-up calls."""
import ctypes
import gc
import time
import unittest

import orvoengine as oe
from testkit.cases import ContextTestCase, WindowTestCase

SDL = ctypes.CDLL("libSDL2-2.0.so.0")
SDL.SDL_GetTicks.restype = ctypes.c_uint32


class ClockTest(ContextTestCase):
    def test_clock_has_no_constructor_and_follows_sdl_ticks(self):
        with self.assertRaises(TypeError):
            oe.Clock()
        # Each reading lies between the SDL ticks read just before and after it (however long the
        # machine takes between the calls).
        before = SDL.SDL_GetTicks()
        now = oe.Clock.getAbsoluteTime()
        after = SDL.SDL_GetTicks()
        self.assertTrue(before <= now <= after, (before, now, after))
        window = oe.Window_(oe.iVec2(64, 48))
        before = oe.Clock.getAbsoluteTime()
        now = window.absoluteTime
        after = oe.Clock.getAbsoluteTime()
        self.assertTrue(before <= now <= after, (before, now, after))

    def test_chrono_counts_down(self):
        # What has elapsed is bounded by the clock read around the calls, not by how fast the
        # machine is.
        start = oe.Clock.getAbsoluteTime()
        chrono = oe.Chrono(100)
        self.assertEqual(chrono.getTotalTime(), 100)
        remaining = chrono.getRemainingTime()
        fraction = chrono.getPercentageElapsed()
        running = chrono.isStillRunning()
        elapsed = oe.Clock.getAbsoluteTime() - start
        self.assertGreaterEqual(remaining, 100 - elapsed)
        self.assertLessEqual(fraction, elapsed / 100 + 1e-6)
        if elapsed < 100:
            self.assertTrue(running)
        time.sleep(0.12)
        self.assertFalse(chrono.isStillRunning())
        self.assertEqual(chrono.getRemainingTime(), 0)
        self.assertEqual(chrono.getPercentageElapsed(), 1.0)
        self.assertGreaterEqual(chrono.getElapsedTime(), 120)
        start = oe.Clock.getAbsoluteTime()
        chrono.reset(2000)
        self.assertEqual(chrono.getTotalTime(), 2000)
        since = chrono.getElapsedTime()
        self.assertLessEqual(since, oe.Clock.getAbsoluteTime() - start)

    def test_zero_and_negative_chronos_are_over_at_once(self):
        for total in (0, -100):
            with self.subTest(total=total):
                chrono = oe.Chrono(total)
                self.assertFalse(chrono.isStillRunning())
                self.assertEqual(chrono.getRemainingTime(), 0)
        time.sleep(0.002)
        self.assertEqual(oe.Chrono(0).getRemainingTime(), 0)
        self.assertLessEqual(oe.Chrono(-100).getPercentageElapsed(), 0.0)


class TimerTest(WindowTestCase):
    window_flags = 0  # shown

    def setUp(self):
        super().setUp()
        # Steps owed by a slow frame are never forgiven here.
        self.window.minFPSForAcceleratedSim = 0
        self.timers = self.window.create(oe.TimerManager)

    def tearDown(self):
        # The callbacks refer to this test and so to the window: deleting the
        # manager releases them.
        self.timers.delete()
        del self.timers
        super().tearDown()

    def record_simulation_time(self, calls):
        return lambda: calls.append(self.window.simulationTime)

    def close_after(self, ms):
        self.timers.addAbsoluteTimer(self.window.close, ms / 1000.0, False)

    def test_timer_objects(self):
        f = lambda: None
        default = oe.Timer()
        self.assertFalse(default.isActive())
        self.assertEqual(default.tickRate, -1)
        self.assertFalse(default.loop)
        with self.assertRaises(TypeError):
            default.callback
        timer = oe.Timer(f, 0.25, True, False)
        self.assertTrue(timer.isActive())
        self.assertIs(timer.callback, f)
        self.assertEqual(timer.tickRate, 250)
        self.assertTrue(timer.loop)
        timer.loop = False
        self.assertFalse(timer.loop)
        timer.cancel()
        self.assertFalse(timer.isActive())
        timer.callback = f
        self.assertTrue(timer.isActive())
        with self.assertRaises(AttributeError):
            timer.tickRate = 5
        for bad in (None, 3):
            with self.assertRaises(TypeError):
                timer.callback = bad
            with self.assertRaises(TypeError):
                self.timers.addTimer(bad, 0.1, True)

    def test_tick_rates(self):
        f = lambda: None
        for seconds, ms in ((0.0004, 0), (-0.0004, 0), (0.0105, 10), (2.0, 2000)):
            with self.subTest(seconds=seconds):
                self.assertEqual(oe.Timer(f, seconds, True, False).tickRate, ms)
        for make in (lambda: oe.Timer(f, -0.001, True, False), lambda: self.timers.addTimer(f, -1.0, True),
                     lambda: self.timers.addAbsoluteTimer(f, -0.5, False),
                     lambda: oe.Timer(f, float("nan"), True, True)):
            with self.assertRaisesRegex(ValueError, "^The timer tick rate cannot be negative$"):
                make()

    def test_add_returns_the_timer_or_none(self):
        timer = oe.Timer(lambda: None, 0.1, True, False)
        self.assertIs(self.timers.addTimer(timer), timer)
        self.assertIsNone(self.timers.addTimer(oe.Timer()))
        made = self.timers.addTimer(lambda: None, 0.1, False)
        self.assertIsInstance(made, oe.Timer)
        self.assertTrue(made.isActive())

    def test_ten_ms_timer_with_sixteen_ms_steps(self):
        calls = []
        self.timers.addTimer(self.record_simulation_time(calls), 0.01, True)
        self.window.run(5)
        self.assertEqual(calls, [16, 32, 32, 48, 64, 64, 80, 80])

    def test_sixteen_ms_timer_with_sixteen_ms_steps(self):
        calls = []
        self.timers.addTimer(self.record_simulation_time(calls), 0.016, True)
        self.window.run(5)
        self.assertEqual(calls, [32, 32, 64, 64])

    def test_zero_rate_and_one_shot_timers(self):
        every, once, late_once = [], [], []
        self.timers.addTimer(self.record_simulation_time(every), 0.0004, True)
        self.timers.addTimer(self.record_simulation_time(once), 0.0, False)
        self.timers.addTimer(self.record_simulation_time(late_once), 0.005, False)
        self.window.run(3)
        self.assertEqual(every, [16, 32, 48])
        self.assertEqual(once, [16])
        self.assertEqual(late_once, [16])

    def test_cancel_inside_callbacks(self):
        calls = []
        holder = {}

        def cancels_on_second():
            calls.append(self.window.simulationTime)
            if len(calls) == 2:
                holder["timer"].cancel()

        holder["timer"] = self.timers.addTimer(cancels_on_second, 0.004, True)  # four calls owed per step
        self.window.run(3)
        self.assertEqual(calls, [16, 16])

    def test_a_cancelled_timer_leaves_at_the_next_update(self):
        # Given a callback again before the manager's next update, a cancelled timer keeps its
        # place; after it, the timer has left (and needs addTimer again). The others fire in
        # their order.
        fired = []
        timers = [self.timers.addTimer(lambda n=n: fired.append(n), 0.05, False) for n in range(4)]
        timers[1].cancel()
        timers[2].cancel()
        timers[1].callback = lambda: fired.append("revived")

        def revive_late():
            if self.window.simulationTime == 16:
                timers[2].callback = lambda: fired.append("too late")

        self.timers.addTimer(revive_late, 0.0, True)
        self.window.run(5)
        self.assertEqual(fired, [0, "revived", 3])
        self.assertTrue(timers[2].isActive())

    def test_same_timer_added_twice_fires_twice(self):
        calls = []
        timer = oe.Timer(self.record_simulation_time(calls), 0.016, True, False)
        self.timers.addTimer(timer)
        self.timers.addTimer(timer)
        self.window.run(2)
        self.assertEqual(calls, [32, 32, 32, 32])

    def test_loop_cleared_on_a_running_timer(self):
        calls = []
        looping = self.timers.addTimer(self.record_simulation_time(calls), 0.02, True)  # due 20, 40, 60...
        # Due at 35, so reached at the step ending at 48 before the looping one (due 40).
        self.timers.addTimer(lambda: setattr(looping, "loop", False), 0.035, False)
        self.window.run(6)
        self.assertEqual(calls, [32, 48])
        self.assertFalse(looping.isActive())

    def test_timers_too_long_for_the_int_range_never_fire(self):
        # Added at simulation time 1008 ms: the due time is past the largest int and must not wrap
        # round to the past.
        fired = []
        steps = []

        def each_step():
            steps.append(self.window.simulationTime)
            if self.window.simulationTime == 1008:
                for seconds, loop in ((2147483.0, False), (2147483.0, True), (2147482.6, True)):
                    self.timers.addTimer(lambda s=seconds: fired.append(s), seconds, loop)
                self.timers.addAbsoluteTimer(lambda: fired.append("absolute"), 2147483.0, False)

        self.timers.addTimer(each_step, 0.0, True)
        self.window.run(63 + 80)
        self.assertIn(1008, steps)
        self.assertEqual(fired, [])

    def test_absolute_timers_follow_sdl_ticks(self):
        added = oe.Clock.getAbsoluteTime()
        fired = []
        self.timers.addAbsoluteTimer(lambda: fired.append(oe.Clock.getAbsoluteTime()), 0.05, False)
        frames = []
        self.timers.addAbsoluteTimer(lambda: frames.append(1), 0.0, True)
        self.close_after(150)
        self.window.run()
        self.assertEqual(len(fired), 1)
        self.assertGreater(fired[0] - added, 50)
        self.assertGreater(len(frames), 1)

    def test_pausing_stops_simulation_timers_only(self):
        simulation, absolute = [], []
        self.window.paused = True
        self.timers.addTimer(lambda: simulation.append(1), 0.0, True)
        self.timers.addAbsoluteTimer(lambda: absolute.append(1), 0.0, True)
        self.close_after(100)
        self.window.run()
        self.assertEqual(simulation, [])
        self.assertGreater(len(absolute), 0)
        self.assertEqual(self.window.simulationTime, 0)

    def test_a_callback_error_ends_run_unchanged(self):
        error = LookupError("from a timer")

        def fails():
            raise error

        self.timers.addTimer(fails, 0.0, True)
        with self.assertRaises(LookupError) as caught:
            self.window.run()
        self.assertIs(caught.exception, error)
        with self.assertRaisesRegex(RuntimeError, "closed"):
            self.window.getSDLWindow()


class TimerManagerWithoutWindowTest(unittest.TestCase):
    def test_window_gone(self):
        context = oe.Context()
        window = oe.Window_(oe.iVec2(64, 48))
        timers = window.create(oe.TimerManager)
        self.assertIs(timers.window, window)
        window.run(0)
        del window
        gc.collect()
        self.assertIsNone(timers.window)
        with self.assertRaisesRegex(RuntimeError, "window of this TimerManager no longer exists"):
            timers.addTimer(lambda: None, 0.1, True)
        # Timers that need no simulation time can still be added.
        self.assertIsNotNone(timers.addTimer(lambda: None, 0.0, True))
        self.assertIsNotNone(timers.addAbsoluteTimer(lambda: None, 0.1, True))
        del timers
        gc.collect()
        del context

    def test_needs_a_window(self):
        with self.assertRaises(TypeError):
            oe.TimerManager(oe.TestManager())


if __name__ == "__main__":
    unittest.main()
