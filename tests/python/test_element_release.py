"""What a deleted element lets go of: nothing it held (a unit it followed, the
unit manager of a unit selector, the timers of a timer manager, a listener's
callbacks and Python object, the units of a unit manager) stays alive because
of it, while live elements keep what they hold.

Liveness is counted, not timed or measured: Python objects through weak
references after gc.collect(), engine objects through a weak reference the
engine already has: a HeightmapCamera's lock (it gives its unit back while
the unit exists, its manager exists and that manager's window exists) and a
unit's `manager` (the manager while it exists)."""
import gc
import os
import tempfile
import unittest
import weakref

import orvoengine as oe
from testkit.cases import ContextTestCase


class Callback:
    """A callable that weak references can watch."""

    def __init__(self, log=None, action=None):
        self.log = log
        self.action = action

    def __call__(self, *args):
        if self.log is not None:
            self.log.append(args)
        if self.action is not None:
            self.action()


class UnitWatch:
    """Watches engine units without holding them: each watch is a unit of its own (never listed
    by a manager) made to follow the watched unit and then deleted, and a deleted unit refers to
    what it follows without keeping it alive. alive() tells whether the engine still has the
    watched unit."""

    def __init__(self):
        self.followers = []

    def watch(self, unit):
        follower = oe.Unit(unit.manager, unit.asset, oe.Vec2(0, 0))
        follower.setTarget(unit)
        follower.delete()
        self.followers.append(follower)
        return len(self.followers) - 1

    def alive(self, index):
        gc.collect()
        try:
            self.followers[index].getTargetPosition()
            return True
        except RuntimeError:
            return False

    def count_alive(self):
        return sum(self.alive(index) for index in range(len(self.followers)))


class WorldCase(ContextTestCase):
    """A window with a 20 x 20 terrain, a unit manager and a timer manager."""

    def setUp(self):
        super().setUp()
        self.window = oe.Window_(oe.iVec2(160, 120))
        self.window.minFPSForAcceleratedSim = 0
        self.heightmap = self.window.create(oe.Heightmap, oe.iVec2(20, 20))
        self.units = self.window.create(oe.UnitManager, self.heightmap)
        self.timers = self.window.create(oe.TimerManager)
        self.asset = oe.UnitAsset(oe.Color(255, 0, 0), oe.iVec2(10, 20))
        self.watch = UnitWatch()

    def tearDown(self):
        self.__dict__.pop("watch").followers.clear()
        for name in ("asset", "timers", "units", "heightmap", "window"):
            self.__dict__.pop(name, None)
        super().tearDown()

    def unit(self, x=5.0, y=5.0, manager=None):
        return (manager or self.units).create(oe.Unit, self.asset, oe.Vec2(x, y))


class UnitTargetTest(WorldCase):
    def test_the_watch_sees_a_unit_that_is_kept_and_not_one_that_is_gone(self):
        kept = self.unit()
        dropped = self.unit()
        k = self.watch.watch(kept)
        d = self.watch.watch(dropped)
        kept.delete()  # still held by the test
        dropped.delete()
        del dropped
        self.assertTrue(self.watch.alive(k))
        self.assertFalse(self.watch.alive(d))
        live = self.unit()
        w = self.watch.watch(live)
        del live
        self.assertTrue(self.watch.alive(w))  # its manager holds it

    def test_units_that_follow_each_other_go_once_deleted(self):
        a = self.unit(3, 3)
        b = self.unit(8, 8)
        a.setTarget(b)
        b.setTarget(a)
        wa, wb = self.watch.watch(a), self.watch.watch(b)
        a.delete()
        b.delete()
        del a, b
        self.assertFalse(self.watch.alive(wa))
        self.assertFalse(self.watch.alive(wb))

    def test_many_pairs_go(self):
        for k in range(200):
            a = self.unit(1 + k % 15, 2)
            b = self.unit(2, 1 + k % 15)
            a.setTarget(b)
            b.setTarget(a)
            self.watch.watch(a)
            self.watch.watch(b)
            a.delete()
            b.delete()
        del a, b
        self.assertEqual(self.watch.count_alive(), 0)

    def test_a_unit_that_follows_itself_goes_once_deleted(self):
        a = self.unit()
        a.setTarget(a)
        w = self.watch.watch(a)
        a.delete()
        del a
        self.assertFalse(self.watch.alive(w))

    def test_a_deleted_unit_still_reads_the_unit_it_follows_while_that_lives(self):
        for told_after_deletion in (False, True):
            with self.subTest(told_after_deletion=told_after_deletion):
                a = self.unit(3, 3)
                b = self.unit(8, 6)
                if told_after_deletion:
                    a.delete()
                    a.setTarget(b)
                else:
                    a.setTarget(b)
                    a.delete()
                self.assertEqual(a.getTargetPosition(), oe.Vec2(8, 6))
                self.assertFalse(a.hasReachedTarget())
                b.position = oe.Vec2(3, 3.1)
                self.assertEqual(a.getTargetPosition(), oe.Vec2(3, 3.1))
                self.assertTrue(a.hasReachedTarget())
                wb = self.watch.watch(b)
                b.delete()
                del b
                self.assertFalse(self.watch.alive(wb))
                with self.assertRaisesRegex(RuntimeError, "^No valid target$"):
                    a.getTargetPosition()
                self.assertFalse(a.hasReachedTarget())

    def test_a_deleted_unit_keeps_its_point_target(self):
        a = self.unit(3, 3)
        a.setTarget(oe.Vec2(7, 9))
        a.delete()
        gc.collect()
        self.assertEqual(a.getTargetPosition(), oe.Vec2(7, 9))
        a.setTarget(oe.Vec2(1, 2))
        self.assertEqual(a.getTargetPosition(), oe.Vec2(1, 2))

    def test_a_live_unit_keeps_following_a_deleted_unit_until_its_next_step(self):
        # Today's behaviour, kept: the follower holds its target until its own
        # step finds it deleted, stops and lets go.
        a = self.unit(3, 3)
        b = self.unit(8, 3)
        a.speed = 1.0
        a.setTarget(b)
        stopped = []
        a.onStoppedMoving.bind(lambda: stopped.append(True))
        wb = self.watch.watch(b)
        b.delete()
        del b
        self.assertTrue(self.watch.alive(wb))
        self.assertEqual(a.getTargetPosition(), oe.Vec2(8, 3))
        self.window.run(1)
        self.assertEqual(stopped, [True])
        self.assertEqual(a.speed, 0.0)
        with self.assertRaisesRegex(RuntimeError, "^No valid target$"):
            a.getTargetPosition()
        self.assertFalse(self.watch.alive(wb))

    def test_a_live_unit_keeps_the_unit_it_follows(self):
        a = self.unit(3, 3)
        b = oe.Unit(self.units, self.asset, oe.Vec2(6, 6))  # outside the manager's list
        a.setTarget(b)
        wb = self.watch.watch(b)
        del b
        self.assertTrue(self.watch.alive(wb))
        self.assertEqual(a.getTargetPosition(), oe.Vec2(6, 6))

    def test_units_deleted_during_a_step_go_with_their_targets_afterwards(self):
        # The first unit wraps round the world's edge in its step; its
        # callback deletes the two others, which are stepped afterwards in
        # the same simulation step, deleted.
        self.units.unitsCanWrapAroundWorld = True
        edge = self.unit(0.01, 5)
        edge.speed = 1.0
        edge.direction = oe.Vec2(-1, 0)
        a = self.unit(3, 3)
        b = self.unit(9, 9)
        a.speed = b.speed = 1.0
        a.setTarget(b)
        b.setTarget(a)
        wa, wb = self.watch.watch(a), self.watch.watch(b)
        teleported = []

        def delete_both(where):
            teleported.append(where)
            a.delete()
            b.delete()

        edge.onTeleported.bind(delete_both)
        self.window.run(1)
        self.assertEqual(len(teleported), 1)
        self.assertEqual(a.speed, 0.0)  # stepped once more: its target was deleted
        del a, b
        self.assertFalse(self.watch.alive(wa))
        self.assertFalse(self.watch.alive(wb))

    def test_a_deleted_unit_releases_its_callbacks(self):
        a = self.unit()
        callback = Callback()
        watched = weakref.ref(callback)
        a.onTargetOrDirectionSet.bind(callback)
        a.onStoppedMoving.bind(callback)
        a.onTeleported.bind(callback)
        del callback
        a.delete()
        gc.collect()
        self.assertIsNone(watched())


class UnitManagerTest(WorldCase):
    def test_deleted_units_of_a_live_manager_go_at_its_next_step(self):
        # The grids refer to the units of the last step until the next one.
        self.units.setVisibleTypes(0, [0], 3.0)
        held = [self.unit()]
        held[0].type = 0
        w = self.watch.watch(held[0])
        steps = []

        def step():
            steps.append(self.watch.alive(w))
            if held:
                held.pop().delete()

        self.timers.addTimer(step, 0.0, True)
        self.window.run(3)
        # Deleted after the first step, gone once the second has rebuilt the grids.
        self.assertGreaterEqual(len(steps), 2)
        self.assertEqual(steps, [True] + [False] * (len(steps) - 1))
        self.assertFalse(self.watch.alive(w))

    def test_a_deleted_manager_keeps_none_of_its_units_following_each_other(self):
        manager = self.window.create(oe.UnitManager, self.heightmap)
        manager.setVisibleTypes(0, [0], 3.0)
        for k in range(5):
            pair = [self.unit(1 + k, 1 + k, manager), self.unit(2 + k, 1 + k, manager)]
            pair[0].setTarget(pair[1])
            pair[1].setTarget(pair[0])
            for unit in pair:
                unit.type = 0
                self.watch.watch(unit)
        del pair, unit
        self.window.run(1)  # the grids refer to the units too
        self.assertEqual(self.watch.count_alive(), 10)
        manager.delete()  # the test still holds the manager: the watch still works
        self.assertEqual(self.watch.count_alive(), 0)
        self.assertEqual(manager.getVisibleUnits(oe.Vec2(5, 5), 0, 20.0), [])

    def test_a_live_manager_keeps_its_units(self):
        watched = [self.watch.watch(self.unit(1 + k, 2)) for k in range(5)]
        self.window.run(1)
        self.assertEqual(self.watch.count_alive(), len(watched))


class UnitSelectorTest(WorldCase):
    def manager_with_probe(self):
        """A unit manager and a unit of it that the test keeps: the unit's
        `manager` is the manager while the manager exists."""
        manager = self.window.create(oe.UnitManager, self.heightmap)
        probe = self.unit(4, 4, manager)
        return manager, probe

    def test_a_deleted_selector_does_not_keep_its_unit_manager(self):
        manager, probe = self.manager_with_probe()
        selector = self.window.create(oe.UnitSelector, manager)
        manager.delete()
        selector.delete()
        del manager
        gc.collect()
        self.assertIsNone(probe.manager)
        with self.assertRaisesRegex(RuntimeError, "UnitSelector is deleted and its UnitManager no longer exists"):
            selector.getSelectableUnit(oe.iVec2(10, 10), 5.0)

    def test_a_selector_deleted_with_its_window_does_not_keep_its_unit_manager(self):
        window = oe.Window_(oe.iVec2(120, 90))
        heightmap = window.create(oe.Heightmap, oe.iVec2(8, 8))
        manager = window.create(oe.UnitManager, heightmap)
        probe = manager.create(oe.Unit, self.asset, oe.Vec2(2, 2))
        selector = window.create(oe.UnitSelector, manager)
        manager.delete()
        del manager, heightmap, window
        gc.collect()
        self.assertTrue(selector.isDeleted())
        self.assertIsNone(probe.manager)

    def test_a_live_selector_keeps_its_unit_manager(self):
        manager, probe = self.manager_with_probe()
        selector = self.window.create(oe.UnitSelector, manager)
        manager.delete()
        del manager
        gc.collect()
        self.assertIsNotNone(probe.manager)
        self.assertFalse(selector.isDeleted())

    def test_a_deleted_selector_still_answers_while_its_manager_lives(self):
        selector = self.window.create(oe.UnitSelector, self.units)
        unit = self.unit(4, 4)
        unit.canBeSelected = True
        selector.addToSelection(unit)
        selector.delete()
        gc.collect()
        self.assertEqual(selector.selection, [unit])
        self.assertIsNone(selector.getSelectableUnit(oe.iVec2(10, 10), 0.5))  # nothing projected yet
        selector.select(oe.iVec4(0, 0, 160, 120), True)
        self.assertEqual(selector.selection, [unit])
        selector.moveSelection(oe.Vec2(9, 9))
        self.assertEqual(unit.getTargetPosition(), oe.Vec2(9, 9))

    def test_the_selection_and_the_picked_units_are_not_kept(self):
        selector = self.window.create(oe.UnitSelector, self.units)
        unit = self.unit(4, 4)
        unit.canBeSelected = True
        selector.addToSelection(unit)
        w = self.watch.watch(unit)
        unit.delete()
        del unit
        self.assertFalse(self.watch.alive(w))
        self.assertEqual(selector.selection, [])

    def test_a_deleted_selector_deletes_its_in_game_text(self):
        previous = os.getcwd()
        with tempfile.TemporaryDirectory() as folder:
            os.chdir(folder)  # the UI layer may write its settings file here
            try:
                ui = self.window.create(oe.UIManager_)
                selector = self.window.create(oe.UnitSelector, self.units)
                unit = self.unit(10, 10)
                unit.canBeSelected = True
                unit.displayableText = "hello"
                selector.addToSelection(unit)
                self.window.run(3)
                self.assertEqual([type(e).__name__ for e in ui.getElements()], ["InGameText"])
                text = ui.getElements()[0]
                watched = weakref.ref(text)
                selector.delete()
                self.assertTrue(text.isDeleted())
                self.assertEqual(ui.getElements(), [])
                del text
                gc.collect()
                self.assertIsNone(watched())
                ui.delete()
                del ui
                gc.collect()
            finally:
                os.chdir(previous)


class TimerTest(WorldCase):
    def test_a_deleted_timer_manager_lets_go_of_its_timers(self):
        manager = self.window.create(oe.TimerManager)
        watched = []
        for add, rate in ((manager.addTimer, 0.0), (manager.addTimer, 50.0),
                          (manager.addAbsoluteTimer, 0.0), (manager.addAbsoluteTimer, 50.0)):
            callback = Callback()
            watched.append(weakref.ref(callback))
            add(callback, rate, True)
        del callback
        gc.collect()
        self.assertTrue(all(w() is not None for w in watched))
        manager.delete()
        gc.collect()
        self.assertEqual([w() for w in watched], [None] * 4)

    def test_a_timer_manager_deleted_with_its_window_lets_go_of_its_timers(self):
        window = oe.Window_(oe.iVec2(120, 90))
        manager = window.create(oe.TimerManager)
        callback = Callback()
        watched = weakref.ref(callback)
        manager.addAbsoluteTimer(callback, 5.0, True)
        del callback, window
        gc.collect()
        self.assertTrue(manager.isDeleted())
        self.assertIsNone(watched())

    def test_timers_a_script_holds_stay_active(self):
        manager = self.window.create(oe.TimerManager)
        log = []
        timer = manager.addTimer(Callback(log), 0.0, True)
        manager.delete()
        gc.collect()
        self.assertTrue(timer.isActive())
        # Added to a live manager, it runs there.
        self.timers.addTimer(timer)
        self.window.run(2)
        self.assertGreaterEqual(len(log), 1)
        timer.cancel()

    def test_a_deleted_timer_manager_keeps_no_timer_added_later(self):
        manager = self.window.create(oe.TimerManager)
        manager.delete()
        callback = Callback()
        watched = weakref.ref(callback)
        timer = manager.addTimer(callback, 1.0, True)
        self.assertIsInstance(timer, oe.Timer)
        self.assertTrue(timer.isActive())
        self.assertIsNotNone(manager.addAbsoluteTimer(callback, 0.0, False))
        del callback, timer
        gc.collect()
        self.assertIsNone(watched())

    def test_a_timer_manager_deleted_by_its_own_timer_finishes_the_pass_then_lets_go(self):
        manager = self.window.create(oe.TimerManager)
        log = []
        first = Callback(log, action=lambda: manager.delete())
        second = Callback(log)
        watched = [weakref.ref(first), weakref.ref(second)]
        manager.addTimer(first, 0.0, True)
        manager.addTimer(second, 0.0, True)
        del first, second
        self.window.run(3)
        # Both ran in the step that deleted the manager, as before; none ran again.
        self.assertEqual(len(log), 2)
        del manager
        gc.collect()
        self.assertEqual([w() for w in watched], [None, None])

    def test_a_cancelled_timer_lets_go_of_its_callback(self):
        callback = Callback()
        watched = weakref.ref(callback)
        timer = self.timers.addTimer(callback, 60.0, True)
        del callback
        gc.collect()
        self.assertIsNotNone(watched())
        timer.cancel()
        gc.collect()
        self.assertIsNone(watched())
        self.assertFalse(timer.isActive())

    def test_a_live_timer_manager_keeps_its_timers(self):
        log = []
        callback = Callback(log)
        watched = weakref.ref(callback)
        self.timers.addTimer(callback, 0.0, True)
        del callback
        gc.collect()
        self.assertIsNotNone(watched())
        self.window.run(2)
        self.assertGreaterEqual(len(log), 1)


class Listener(oe.EventListener_):
    def handleEvent_(self, window, event):
        return False


class EventListenerTest(WorldCase):
    def test_a_deleted_listener_lets_go_of_its_python_object_and_its_callbacks(self):
        events = self.window.create(oe.EventManager_)
        listener = events.create(Listener)
        callback = Callback()
        listener.onSetActive.bind(callback)
        watched = [weakref.ref(listener), weakref.ref(callback)]
        del callback
        gc.collect()
        self.assertTrue(all(w() is not None for w in watched))
        listener.delete()
        del listener
        gc.collect()
        self.assertEqual([w() for w in watched], [None, None])

    def test_a_live_listener_is_kept_by_its_manager(self):
        events = self.window.create(oe.EventManager_)
        watched = weakref.ref(events.create(Listener))
        gc.collect()
        self.assertIsNotNone(watched())
        self.assertEqual(events.getElements(), [watched()])


class HeightmapSelectorTest(WorldCase):
    def test_a_deleted_selector_still_edits_its_terrain_while_it_lives(self):
        selector = self.window.create(oe.HeightmapSelector, self.heightmap, oe.iVec2(2, 2))
        selector.autoUpdatePointedPos = False
        selector.pointedPos = oe.Vec2(5, 5)
        selector.delete()
        gc.collect()
        selector.setHeights([1.5] * 9)
        self.assertEqual(self.heightmap.getHeight(oe.Vec2(4, 4)), 1.5)
        self.assertEqual(list(selector.getHeights()), [1.5] * 9)
        selector.pointedPos = oe.Vec2(6, 6)
        self.assertEqual(selector.pointedPos, oe.Vec2(6, 6))

    def test_a_deleted_selector_whose_terrain_is_gone_is_over_no_terrain(self):
        window = oe.Window_(oe.iVec2(120, 90))
        heightmap = window.create(oe.Heightmap, oe.iVec2(8, 8))
        selector = window.create(oe.HeightmapSelector, heightmap, oe.iVec2(2, 2))
        selector.pointedPos = oe.Vec2(4, 4)
        selector.setHeights([2.0] * 9)
        del heightmap, window
        gc.collect()
        self.assertTrue(selector.isDeleted())
        # Nothing to copy from or write to any more: the footprint keeps its own heights.
        self.assertEqual(list(selector.getHeights()), [2.0] * 9)
        selector.setHeights([3.0] * 9)
        self.assertEqual(list(selector.getHeights()), [3.0] * 9)
        selector.setPointedColor(oe.Color(1, 2, 3))
        selector.pointedPos = oe.Vec2(1, 1)
        self.assertEqual(selector.pointedPos, oe.Vec2(1, 1))


if __name__ == "__main__":
    unittest.main()
