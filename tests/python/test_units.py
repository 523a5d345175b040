"""Units on a terrain: creation, movement, targets, wrap-around, delegates,
animation timing and visibility queries, driven with run(nbSteps)."""
import gc
import math
import os
import tempfile
import unittest

import orvoengine as oe
import slp_writer



def animated_sheet(folder, frames_per_direction, name="walk.slp"):
    """An SLP file of five stored directions with the given frame count; each
    frame is a 4 x 6 block of one palette index."""
    frames = []
    for direction in range(5):
        for frame in range(frames_per_direction):
            grid = [[10 + direction * 8 + frame] * 4 for _ in range(6)]
            frames.append(slp_writer.frame_from_grid(grid, hotspot=(2, 6)))
    path = os.path.join(folder, name)
    slp_writer.write_slp(path, frames)
    return path


def make_world(cells=(20, 20), step_ms=20):
    context = oe.Context()
    window = oe.Window_(oe.iVec2(160, 120))
    window.simulationStepTime = step_ms
    window.minFPSForAcceleratedSim = 0
    heightmap = window.create(oe.Heightmap, oe.iVec2(*cells))
    units = window.create(oe.UnitManager, heightmap)
    return context, window, heightmap, units


class World:
    def __init__(self, cells=(20, 20), step_ms=20):
        self.context, self.window, self.heightmap, self.units = make_world(cells, step_ms)
        self.asset = oe.UnitAsset(oe.Color(255, 0, 0), oe.iVec2(10, 20))
        self.timers = self.window.create(oe.TimerManager)

    def unit(self, x=5.0, y=5.0, asset=None, cls=None):
        return self.units.create(cls or oe.Unit, asset or self.asset, oe.Vec2(x, y))

    def every_step(self, callback):
        """Calls callback() at every simulation step, after the units moved."""
        self.timers.addTimer(callback, 0.0, True)

    def run(self, steps):
        self.window.run(steps)

    def close(self):
        del self.units, self.heightmap, self.window, self.timers
        gc.collect()
        del self.context
        gc.collect()


class MovementTest(unittest.TestCase):
    def setUp(self):
        self.world = World()

    def tearDown(self):
        self.world.close()

    def test_moving_in_a_direction(self):
        unit = self.world.unit(5, 5)
        unit.speed = 2.0
        unit.direction = oe.Vec2(1, 0)
        self.world.run(1)
        self.assertAlmostEqual(unit.position.x, 5.04, places=5)
        self.assertEqual(unit.position.y, 5.0)

    def test_direction_is_normalised_and_clears_the_target(self):
        unit = self.world.unit()
        calls = []
        unit.onTargetOrDirectionSet.bind(lambda: calls.append("set"))
        unit.setTarget(oe.Vec2(9, 9))
        self.assertEqual(calls, ["set"])
        unit.direction = oe.Vec2(3, 4)
        self.assertAlmostEqual(unit.direction.x, 0.6, places=6)
        self.assertAlmostEqual(unit.direction.y, 0.8, places=6)
        self.assertFalse(unit.stopOnReachTarget)
        with self.assertRaisesRegex(RuntimeError, "^No valid target$"):
            unit.getTargetPosition()
        self.assertEqual(calls, ["set", "set"])
        unit.speed = 1.0
        unit.direction = oe.Vec2(0, 1)
        unit.setTarget(oe.Vec2(1, 1))
        self.assertEqual(calls, ["set", "set"], "a moving unit changes course silently")
        unit.direction = oe.Vec2(0, 0)
        self.assertEqual((unit.direction.x, unit.direction.y), (0.0, 0.0))

    def test_reaching_a_point_target(self):
        unit = self.world.unit(5, 5)
        stops = []
        unit.onStoppedMoving.bind(lambda: stops.append(unit.position.x))
        unit.speed = 10.0
        unit.targetAcceptanceRadius = 0.5
        unit.setTarget(oe.Vec2(6, 5))
        self.assertTrue(unit.stopOnReachTarget)
        self.assertEqual((unit.getTargetPosition().x, unit.getTargetPosition().y), (6.0, 5.0))
        positions = []
        self.world.every_step(lambda: positions.append(round(unit.position.x, 4)))
        self.world.run(5)
        # 5.2, 5.4, 5.6; the fourth step starts inside the radius: it stops the
        # unit and still moves it by its 0.2; the fifth does not move.
        self.assertEqual(positions, [5.2, 5.4, 5.6, 5.8, 5.8])
        self.assertEqual(len(stops), 1)
        self.assertAlmostEqual(stops[0], 5.6, places=5)
        self.assertEqual(unit.speed, 0.0)
        self.assertTrue(unit.hasReachedTarget())
        self.assertFalse(unit.stopOnReachTarget)

    def test_target_at_the_position(self):
        unit = self.world.unit(5, 5)
        unit.speed = 3.0
        unit.setTarget(oe.Vec2(5, 5))
        self.assertEqual((unit.direction.x, unit.direction.y), (0.0, 0.0))
        self.world.run(1)
        self.assertEqual(unit.speed, 0.0)
        self.assertEqual((unit.position.x, unit.position.y), (5.0, 5.0))

    def test_set_target_none_clears_it(self):
        unit = self.world.unit(5, 5)
        unit.setTarget(oe.Vec2(7, 7))
        unit.setTarget(None)
        self.assertFalse(unit.hasReachedTarget())
        with self.assertRaises(RuntimeError):
            unit.getTargetPosition()
        self.assertEqual((unit.position.x, unit.position.y), (5.0, 5.0))

    def test_following_a_unit_until_it_is_deleted(self):
        leader = self.world.unit(10, 5)
        follower = self.world.unit(5, 5)
        follower.speed = 5.0
        follower.targetAcceptanceRadius = 1.0
        follower.setTarget(leader)
        self.assertFalse(follower.stopOnReachTarget)
        stopped = []
        follower.onStoppedMoving.bind(lambda: stopped.append(round(follower.position.x, 4)))
        steps = []

        def at_step():
            steps.append(True)
            if len(steps) == 2:
                leader.delete()

        self.world.every_step(at_step)
        self.world.run(4)
        # Two steps of 0.1; the third finds the leader deleted: the follower
        # stops and drops it, and still makes that step's move at the speed
        # it had when the step began; the fourth does not move.
        self.assertAlmostEqual(follower.position.x, 5.3, places=5)
        self.assertEqual(stopped, [5.2])
        self.assertEqual(follower.speed, 0.0)
        with self.assertRaisesRegex(RuntimeError, "^No valid target$"):
            follower.getTargetPosition()

    def test_follower_slows_inside_the_radius(self):
        leader = self.world.unit(6, 5)
        follower = self.world.unit(5.5, 5)
        follower.speed = 5.0
        follower.targetAcceptanceRadius = 1.0
        follower.setTarget(leader)
        # The leader stands still: the follower halts inside the radius.
        self.world.run(3)
        self.assertAlmostEqual(follower.position.x, 5.5, places=5)
        self.assertEqual(follower.speed, 5.0, "following never stops the unit by itself")

    def test_non_navigable_ground_stops_the_unit(self):
        self.world.heightmap.setIsNavigable(oe.iVec2(6, 5), False)
        unit = self.world.unit(5.95, 5.5)
        unit.speed = 5.0
        unit.direction = oe.Vec2(1, 0)
        self.world.run(2)
        self.assertAlmostEqual(unit.position.x, 5.95, places=5)
        self.assertEqual(unit.speed, 0.0)
        self.assertAlmostEqual(unit.direction.x, 1.0)

    def test_height_follows_the_ground(self):
        self.world.heightmap.setHeight(oe.iVec2(6, 5), 4.0)
        self.world.heightmap.setHeight(oe.iVec2(6, 6), 4.0)
        unit = self.world.unit(5.5, 5.5)
        unit.speed = 25.0
        unit.direction = oe.Vec2(1, 0)
        self.world.run(1)
        self.assertAlmostEqual(unit.position.x, 6.0, places=5)
        self.assertAlmostEqual(self.world.heightmap.getHeight(unit.position), 4.0)


class WrapTest(unittest.TestCase):
    def run_wrap(self, wrapping):
        world = World(cells=(9, 9))
        try:
            world.units.unitsCanWrapAroundWorld = wrapping
            unit = world.unit(0.05, 3.0)
            teleports = []
            unit.onTeleported.bind(lambda p: teleports.append((round(p.x, 4), round(p.y, 4))))
            unit.speed = 7.5
            unit.direction = oe.Vec2(-1, 0)
            world.run(1)
            return (round(unit.position.x, 4), unit.position.y, unit.speed, teleports)
        finally:
            world.close()

    def test_wrapping_on_and_off(self):
        self.assertEqual(self.run_wrap(True), (8.9, 3.0, 7.5, [(-0.1, 3.0)]))
        self.assertEqual(self.run_wrap(False), (0.05, 3.0, 0.0, []))


class OrientationTest(unittest.TestCase):
    def test_orientation_wraps(self):
        world = World()
        try:
            unit = world.unit()
            for value, expected in [(-90, 270), (720, 0), (-360, 360), (45.5, 45.5), (370, 10)]:
                with self.subTest(value=value):
                    unit._orientation = value
                    self.assertAlmostEqual(unit._orientation, expected, places=4)
        finally:
            world.close()


class AnimationTest(unittest.TestCase):
    def setUp(self):
        self.world = World(step_ms=30)
        self.folder = tempfile.TemporaryDirectory()
        path = animated_sheet(self.folder.name, 4)
        self.asset = oe.AnimatedUnitAsset([path], [0.4], [0.0])

    def tearDown(self):
        self.world.close()
        self.folder.cleanup()

    def frames_over(self, unit, steps):
        frames = []
        self.world.every_step(lambda: frames.append(unit.currentAnimFrame))
        self.world.run(steps)
        return frames

    def test_animated_unit_starts_animation_zero(self):
        unit = self.world.unit(asset=self.asset)
        self.assertTrue(unit.canBeSelected)
        self.assertEqual(unit.currentAnimFrame, 0)
        self.assertEqual(unit.currentTexture, 0)
        self.assertEqual(self.asset.getFrameDurationMs(0), 100)
        self.assertEqual(unit.numSprites, 32)

    def test_frames_and_callbacks_without_replay_delay(self):
        unit = self.world.unit(asset=self.asset)
        calls = []
        unit.startAnimation(0, lambda: calls.append(unit.currentAnimFrame))
        frames = self.frames_over(unit, 16)
        # 30 ms steps, 100 ms frames: 0, 0, 0, 1 (120 ms), ... frame 3 ends at
        # 400 ms, between steps 13 (390) and 14 (420).
        self.assertEqual(frames, [0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 3, 0, 0, 0])
        self.assertEqual(len(calls), 1)

    def test_replay_delay_holds_the_last_frame(self):
        path = animated_sheet(self.folder.name, 4, "delayed.slp")
        asset = oe.AnimatedUnitAsset([path], [0.4], [0.5])
        unit = self.world.unit(asset=asset)
        calls = []
        unit.startAnimation(0, lambda: calls.append(len(calls)))
        frames = self.frames_over(unit, 34)
        # Frame 3 from 300 ms until 900 ms (600 ms in all), then frame 0.
        self.assertEqual(frames.index(3), 9)       # step 10, 300 ms
        self.assertEqual(frames.count(3), 20)      # steps 10..29 (300..870 ms)
        self.assertEqual(frames[29:], [0, 0, 0, 0, 1])
        self.assertEqual(len(calls), 1)

    def test_callback_that_restarts_the_animation(self):
        unit = self.world.unit(asset=self.asset)

        def restart():
            unit.startAnimation(0)

        unit.startAnimation(0, restart)
        frames = self.frames_over(unit, 15)
        self.assertEqual(frames[13:], [0, 0])

    def test_speed_halves_the_frame_time(self):
        unit = self.world.unit(asset=self.asset)
        unit.startAnimation(0, 2.0)
        frames = self.frames_over(unit, 4)
        self.assertEqual(frames, [0, 1, 1, 2])

    def test_paused_and_stopped_animation(self):
        unit = self.world.unit(asset=self.asset)
        unit.startAnimation(0, 0.0)
        unit.animPaused = False
        frames = self.frames_over(unit, 5)
        self.assertEqual(frames, [0] * 5)

    def test_errors(self):
        plain = self.world.unit()
        with self.assertRaisesRegex(RuntimeError, "^No animation asset has been specified$"):
            plain.startAnimation(0)
        unit = self.world.unit(asset=self.asset)
        for index in (-1, 1, 5):
            with self.subTest(index=index):
                with self.assertRaises(IndexError) as caught:
                    unit.startAnimation(index)
                self.assertEqual(str(caught.exception),
                                 "startAnimation: animation index %d is out of range, the asset has 1 animation "
                                 "(index 0)" % index)
        # With three animations, an empty path among them keeps its own message.
        path = self.asset.assetPaths[0]
        three = self.world.unit(asset=oe.AnimatedUnitAsset([path, "", path], [0.4] * 3, [0.0] * 3))
        with self.assertRaises(IndexError) as caught:
            three.startAnimation(3)
        self.assertEqual(str(caught.exception), "startAnimation: animation index 3 is out of range, the asset has 3 "
                                                "animations (indices 0 to 2)")
        with self.assertRaisesRegex(IndexError, "^Trying to start an animation whose asset hasn't been loaded$"):
            three.startAnimation(1)
        three.startAnimation(2)
        self.assertTrue(unit.isAnimationLoaded(0))
        self.assertFalse(unit.isAnimationLoaded(1))
        self.assertFalse(plain.isAnimationLoaded(0))
        with self.assertRaises(IndexError):
            unit.currentAnimFrame = 4
        with self.assertRaises(IndexError):
            unit.currentTexture = 1
        with self.assertRaises(IndexError):
            unit.currentSprite = 32
        unit.currentAnimFrame = 3
        self.assertEqual(unit.currentAnimFrame, 3)


class ShortPlayTest(unittest.TestCase):
    """Plays no longer than a simulation step of 16 ms, and replay delays below zero."""

    def setUp(self):
        self.world = World(step_ms=16)
        self.folder = tempfile.TemporaryDirectory()
        self.sheets = {n: animated_sheet(self.folder.name, n, "walk%d.slp" % n) for n in (2, 8)}

    def tearDown(self):
        self.world.close()
        self.folder.cleanup()

    def animated(self, frames, duration, delay=0.0):
        return self.world.unit(asset=oe.AnimatedUnitAsset([self.sheets[frames]], [duration], [delay]))

    def per_step(self, unit, calls, steps):
        """(calls made so far, frame) after each step."""
        seen = []
        self.world.every_step(lambda: seen.append((len(calls), unit.currentAnimFrame)))
        self.world.run(steps)
        return seen

    def test_every_play_that_ends_calls_back(self):
        # 100 steps are 1600 ms: one call per play ended, several in a step when plays are shorter.
        cases = [  # frames per direction, duration, speed, calls
            (2, 0.320, 1.0, 5), (2, 0.064, 1.0, 25), (2, 0.032, 1.0, 50), (2, 0.016, 1.0, 100),
            (2, 0.010, 1.0, 160),
            (8, 0.320, 20.0, 100),  # 2 ms frames
            (8, 0.320, 50.0, 200),  # frames under 1 ms last 1 ms: 8 ms plays
        ]
        counted = []
        for frames, duration, speed, _ in cases:
            calls = []
            self.animated(frames, duration).startAnimation(0, speed, lambda calls=calls: calls.append(1))
            counted.append(calls)
        self.world.run(100)
        for case, calls in zip(cases, counted):
            with self.subTest(case=case):
                self.assertEqual(len(calls), case[3])

    def test_frames_of_plays_shorter_than_a_step(self):
        # Two 5 ms frames: after 16, 32, 48, 64, 80 ms the play stands at 6, 2, 8, 4, 0 ms.
        unit = self.animated(2, 0.010)
        calls = []
        unit.startAnimation(0, lambda: calls.append(unit.currentAnimFrame))
        seen = self.per_step(unit, calls, 5)
        self.assertEqual(seen, [(1, 1), (3, 0), (4, 1), (6, 0), (8, 0)])
        # While it runs, the callback sees the frame the step began with.
        self.assertEqual(calls[:3], [0, 1, 1])

    def test_callbacks_that_restart_or_pause_end_the_calls_of_their_step(self):
        # A restart keeps frame 0 at time 0; a pause keeps the frame the step reached.
        expected = {"restart": [(1, 0), (2, 0), (3, 0)], "pause": [(1, 1)] * 3}
        seen = {}
        def ending(unit, calls, action):
            def ended():
                calls.append(1)
                if action == "restart":
                    unit.startAnimation(0, ended)
                else:
                    unit.animPaused = True
            return ended

        for action in expected:
            unit = self.animated(2, 0.010)
            calls = []
            unit.startAnimation(0, ending(unit, calls, action))
            seen[action] = []
            self.world.every_step(lambda unit=unit, calls=calls, got=seen[action]:
                                  got.append((len(calls), unit.currentAnimFrame)))
        self.world.run(3)
        for action in expected:
            with self.subTest(action=action):
                self.assertEqual(seen[action], expected[action])

    def test_negative_replay_delays_count_as_none(self):
        # Eight 40 ms frames: with no delay a play lasts 320 ms, five in 1600 ms.
        delays = (-5.0, -0.001, float("-inf"), float("nan"))
        reference = self.animated(8, 0.320)
        units = [self.animated(8, 0.320, delay) for delay in delays]
        assigned = self.animated(8, 0.320)
        assigned.asset.replayDelays = [-7]
        units.append(assigned)
        calls = [[] for _ in units]
        for unit, made in zip(units, calls):
            unit.startAnimation(0, lambda made=made: made.append(1))
        frames = {id(u): [] for u in [reference] + units}
        self.world.every_step(lambda: [frames[id(u)].append(u.currentAnimFrame) for u in [reference] + units])
        self.world.run(100)
        for delay, unit, made in zip(delays + ("assigned -7 ms",), units, calls):
            with self.subTest(delay=delay):
                self.assertEqual(frames[id(unit)], frames[id(reference)])
                self.assertEqual(len(made), 5)
        self.assertEqual(sorted(set(frames[id(reference)])), list(range(8)))
        # The assets keep the delays they were given.
        self.assertEqual([u.asset.replayDelays[0] for u in units[:2]], [-5000, -1])
        self.assertLess(units[2].asset.replayDelays[0], -2 ** 30)
        self.assertEqual(assigned.asset.replayDelays, [-7])


class FrameTimeTest(unittest.TestCase):
    def test_frame_times_that_truncate_to_nothing(self):
        # A huge or a negative speed makes the displayed frame shorter than a
        # millisecond: the animation then steps a frame per millisecond and
        # never leaves its frames.
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        for speed in (1e9, -2.0, float("nan")):
            with self.subTest(speed=speed):
                world = World(step_ms=30)
                # Loaded for each world: a texture of an ended GL context cannot be drawn in the next.
                asset = oe.AnimatedUnitAsset([animated_sheet(folder.name, 4)], [0.4], [0.0])
                try:
                    unit = world.unit(asset=asset)
                    unit.startAnimation(0, speed)
                    frames = []
                    world.every_step(lambda: frames.append(unit.currentAnimFrame))
                    world.run(6)
                    self.assertTrue(all(0 <= f < 4 for f in frames), frames)
                    self.assertEqual(unit.currentSprite // 4 * 4 + unit.currentAnimFrame, unit.currentSprite)
                finally:
                    world.close()


class PlainUnitTest(unittest.TestCase):
    def test_plain_unit(self):
        world = World()
        try:
            unit = world.unit(3, 4)
            self.assertFalse(unit.canBeSelected)
            self.assertEqual(unit.currentSprite, 0)
            self.assertEqual(unit.numSprites, 1)
            self.assertEqual(unit.numTextures, 1)
            self.assertIsInstance(unit.asset, oe.UnitAsset)
            self.assertEqual(unit.currentAnimationOrientation, -1)
            self.assertEqual(unit.type, -1)
            self.assertEqual(unit.sizeFactor, 1.0)
            self.assertEqual(unit.lineOfSight, 0.0)
            self.assertTrue(unit.shouldDisplayGauge)
            unit.displayableText = "hello"
            self.assertEqual(unit.displayableText, "hello")
            color = unit.displayableValueColor
            color.y = 0.5
            self.assertEqual(unit.displayableValueColor.y, 0.5)
            self.assertTrue(0 <= unit._orientation <= 360)
            self.assertIs(unit.manager, world.units)
            self.assertIs(unit.window, world.window)
        finally:
            world.close()

    def test_screen_rect_unit_vector_and_closed_window(self):
        world = World()
        try:
            unit = world.unit(3, 4)
            # No selector has projected the unit: its screen corners are zero.
            self.assertEqual(unit.screenRect, oe.iVec4(80, 60, 0, 0))
            units = oe.UnitVector()
            units.append(unit)
            units.append(unit)
            self.assertEqual(len(units), 2)
            self.assertIs(units[0], unit)
            self.assertEqual(units.count(unit), 2)
            world.run(0)
            with self.assertRaisesRegex(RuntimeError, "closed"):
                unit.screenRect
        finally:
            world.close()

    def test_manager_refuses_missing_assets_and_loads_unloaded_ones(self):
        world = World()
        try:
            with self.assertRaisesRegex(ValueError, "^Invalid UnitAsset object$"):
                world.units.create(oe.Unit, None, oe.Vec2(1, 1))
            asset = oe.UnitAsset()
            self.assertFalse(asset.isLoaded())
            world.units.create(oe.Unit, asset, oe.Vec2(1, 1))
            self.assertTrue(asset.isLoaded())
            with self.assertRaises(RuntimeError):
                oe.Unit(world.units, oe.UnitAsset(), oe.Vec2(1, 1))
            with self.assertRaises(ValueError):
                oe.Unit(None, asset, oe.Vec2(1, 1))
            with self.assertRaisesRegex(ValueError, "^Invalid Heightmap object$"):
                world.units.heightmap = None
            with self.assertRaisesRegex(ValueError, "^Invalid Heightmap object$"):
                oe.UnitManager(world.window, None)
        finally:
            world.close()


class VisibilityTest(unittest.TestCase):
    def setUp(self):
        self.world = World(cells=(64, 64))

    def tearDown(self):
        self.world.close()

    def test_boundary_counts_as_visible(self):
        units = self.world.units
        units.setVisibleTypes(1, [2], 5.0)
        observer = self.world.unit(10, 10)
        observer.type = 1
        self.assertEqual(observer.lineOfSight, 5.0)
        near = self.world.unit(15, 10)
        near.type = 2
        far = self.world.unit(15.01, 10)
        far.type = 2
        self.world.run(1)
        self.assertEqual(units.getVisibleUnits(oe.Vec2(10, 10), 1, 5.0), [near])
        self.assertEqual(observer.getVisibleUnits(), [near])

    def test_unconfigured_types(self):
        units = self.world.units
        units.setVisibleTypes(3, [1], 10.0)
        self.assertEqual(units.getVisibleUnits(oe.Vec2(1, 1), 3, 10.0), [])
        with self.assertRaisesRegex(IndexError, "^No visible types set for type 4$"):
            units.getVisibleUnits(oe.Vec2(1, 1), 4, 10.0)
        self.assertEqual(units.getVisibleTypes(7), [])
        with self.assertRaises(IndexError):
            units.getVisibleUnits(oe.Vec2(1, 1), 7, 10.0)
        self.assertEqual(units.getVisibleTypes(3), [1])
        unit = self.world.unit()
        unit.type = 3
        self.assertEqual(unit.lineOfSight, 10.0)
        unit.type = 9
        self.assertEqual(unit.lineOfSight, 0.0)

    def test_only_the_neighbouring_cells_are_searched(self):
        units = self.world.units
        units.setVisibleTypes(1, [2], 4.0)
        observer = self.world.unit(2, 2)
        observer.type = 1
        # Cell size 4: the observer's cell is (0, 0); cells 0 and 1 are
        # searched along x, whatever the radius.
        seen = [self.world.unit(x, 2) for x in (5.9, 7.9, 8.5, 30)]
        for unit in seen:
            unit.type = 2
        self.world.run(1)
        got = units.getVisibleUnits(oe.Vec2(2, 2), 1, 100.0)
        self.assertEqual(got, seen[:2])
        self.assertEqual(units.getVisibleUnits(oe.Vec2(2, 2), 1, 4.0), [seen[0]])

    def test_new_units_enter_the_grids_at_creation(self):
        units = self.world.units
        units.setVisibleTypes(1, [1], 3.0)

        class Scout(oe.Unit):
            def __init__(self, manager, asset, position):
                super().__init__(manager, asset, position)
                self.type = 1

        a = self.world.unit(5, 5, cls=Scout)
        b = self.world.unit(6, 5, cls=Scout)
        self.assertEqual(units.getVisibleUnits(oe.Vec2(5, 5), 1, 3.0), [a, b])


class StepWalkTest(unittest.TestCase):
    """Callbacks that create, delete or redirect units in the middle of a step,
    many units created and deleted between steps, and units that outlive
    their manager."""

    def setUp(self):
        self.world = World(cells=(40, 40))

    def tearDown(self):
        self.world.close()

    def walker(self, x, y, speed=10.0, direction=(1, 0), cls=None):
        unit = self.world.unit(x, y, cls=cls)
        unit.speed = speed
        unit.direction = oe.Vec2(*direction)
        return unit

    def test_callbacks_that_create_delete_and_redirect_units_during_a_step(self):
        first = self.walker(5, 5)
        second = self.walker(5, 10)
        third = self.walker(5, 15)
        made = []
        # The first unit starts inside the radius of its target: at the first
        # step it stops, and its stop makes a unit, deletes the second and
        # sends the third the other way.
        first.targetAcceptanceRadius = 1.0
        first.setTarget(oe.Vec2(5.5, 5))

        def stopped():
            made.append(self.walker(20, 20))
            second.delete()
            third.direction = oe.Vec2(-1, 0)

        first.onStoppedMoving.bind(stopped)
        seen = []
        self.world.every_step(lambda: seen.append([round(u.position.x, 4) for u in (second, third, *made)]))
        self.world.run(2)
        # At the first step the deleted unit was still stepped, the new one
        # was not, and the third made its step in its new direction; at the
        # second the new one walks and the deleted one is gone from the list.
        self.assertEqual(seen, [[5.2, 4.8, 20.0], [5.2, 4.6, 20.2]])
        # (The first stopped with the step that found it inside the radius,
        # and made that step's move.)
        self.assertAlmostEqual(first.position.x, 5.2, places=5)
        self.assertNotIn(second, self.world.units.getElements())

    def test_a_callback_that_deletes_every_unit_and_makes_new_ones(self):
        units = [self.walker(5, 2 + k) for k in range(6)]
        units[0].setTarget(oe.Vec2(5, 2))
        made = []

        def stopped():
            for unit in self.world.units.getElements():
                unit.delete()
            made.extend(self.walker(30, 2 + k) for k in range(3))

        units[0].onStoppedMoving.bind(stopped)
        self.world.run(2)
        # All six were stepped in the first step (the first stopped without
        # moving), none after; the three new ones walked in the second.
        self.assertEqual(units[0].position.x, 5.0)
        for unit in units[1:]:
            self.assertAlmostEqual(unit.position.x, 5.2, places=5)
        self.assertEqual([round(unit.position.x, 4) for unit in made], [30.2] * 3)
        self.assertEqual(self.world.units.getElements(), made)

    def test_units_keep_their_state_through_creations_and_deletions(self):
        class Soldier(oe.Unit):
            pass

        made = []

        def create_and_delete():
            step = len(made) // 20
            for k in range(20):
                unit = self.walker(1 + k, 1 + step * 2, speed=1.0 + k * 0.01, cls=Soldier)
                unit.rank = (step, k)
                made.append(unit)
            for unit in made[step::7]:
                unit.delete()

        self.world.every_step(create_and_delete)
        self.world.run(12)
        listed = self.world.units.getElements()
        self.assertEqual(listed, [unit for unit in made if unit in listed])
        self.assertGreater(len(listed), 40)
        for unit in listed:
            step, k = unit.rank
            self.assertIsInstance(unit, Soldier)
            self.assertAlmostEqual(unit.speed, 1.0 + k * 0.01, places=5)
            # Made after the step of its round: stepped by the later rounds.
            self.assertAlmostEqual(unit.position.x, 1 + k + (1.0 + k * 0.01) * 0.02 * (11 - step), places=4)
            self.assertEqual(unit.position.y, 1 + step * 2)

    def test_units_held_by_the_script_after_their_manager_went(self):
        unit = self.walker(5, 5, speed=2.0, direction=(0, 1))
        unit.targetAcceptanceRadius = 0.75
        self.world.run(3)
        position, orientation = unit.position, unit._orientation
        self.world.units.delete()
        self.world.units = None
        gc.collect()
        self.assertAlmostEqual(unit.position.y, 5.12, places=5)
        self.assertEqual((unit.position.x, unit.position.y), (position.x, position.y))
        self.assertEqual(unit._orientation, orientation)
        self.assertEqual((unit.speed, unit.targetAcceptanceRadius), (2.0, 0.75))
        unit.speed = 4.0
        unit.direction = oe.Vec2(1, 0)
        unit.setTarget(oe.Vec2(8, 8))
        self.assertEqual((unit.speed, unit.getTargetPosition().x), (4.0, 8.0))
        with self.assertRaisesRegex(RuntimeError, "UnitManager no longer exists"):
            unit.position = oe.Vec2(1, 1)

    def test_grids_moved_cell_by_cell_answer_as_grids_built_anew(self):
        units = self.world.units
        units.setVisibleTypes(1, [1, 2], 3.0)
        units.setVisibleTypes(2, [1], 2.0)
        for k in range(60):
            angle = k * 0.7
            walker = self.walker(20 + (k % 7), 20 + (k % 5), speed=40.0 + k,
                                 direction=(math.cos(angle), math.sin(angle)))
            walker.type = 1 if k % 3 else 2
        points = [oe.Vec2(x, y) for x in range(0, 40, 5) for y in range(0, 40, 5)]

        def answers():
            return [[units.getVisibleUnits(p, t, 4.0) for p in points] for t in (1, 2)]

        compared = []

        def compare():
            moved = answers()
            # setVisibleTypes builds the grids anew from the units' places.
            units.setVisibleTypes(1, [1, 2], 3.0)
            units.setVisibleTypes(2, [1], 2.0)
            compared.append(sum(len(found) for per_type in moved for found in per_type))
            self.assertEqual(moved, answers())

        self.world.every_step(compare)
        self.world.run(15)
        self.assertEqual(len(compared), 15)
        self.assertGreater(min(compared), 0)


if __name__ == "__main__":
    unittest.main()
