"""Values a careless script sets and the messages it then gets: settings that would freeze the
loop or can only be mistakes are refused naming the property and what it takes, while the values
that mean something (a pause, a floor turned off, a negative radius) are kept; a value of the
wrong type names the property on every settable property of the module; a window size of 0;
what a unit manager says of a class that is no unit class and of a window whose run has ended;
files that do not exist; a camera locked on a unit that is deleted; a window with no X display."""
import math
import os
import signal
import struct
import unittest

import orvoengine as oe
from testkit.cases import HIDDEN, ContextTestCase, FolderTestCase
from testkit.children import run_script

NAN = float("nan")
INF = float("inf")


def single(value):
    """A float as single precision gives it back."""
    return struct.unpack("<f", struct.pack("<f", value))[0]


class World:
    def __init__(self):
        self.window = oe.Window_(oe.iVec2(96, 72), HIDDEN)
        self.window.minFPSForAcceleratedSim = 0
        self.terrain = self.window.create(oe.Heightmap, oe.iVec2(16, 16))
        self.units = self.window.create(oe.UnitManager, self.terrain)
        self.asset = oe.UnitAsset(oe.Color(255, 0, 0), oe.iVec2(10, 20))
        self.unit = self.units.create(oe.Unit, self.asset, oe.Vec2(4, 4))
        self.camera = oe.HeightmapCamera(self.terrain)

    def release(self):
        self.__dict__.clear()


class SettingsTest(ContextTestCase):
    def setUp(self):
        super().setUp()
        self.world = World()

    def tearDown(self):
        self.world.release()
        super().tearDown()

    def test_mistakes_are_refused_and_meanings_kept(self):
        w = self.world
        # (object, property, refused values, accepted values)
        cases = [
            (w.window, "simulationStepTime", [0, -16], [1, 16]),
            (w.window, "simulationSpeedFactor", [-1.0, -1e-9, NAN], [0.0, 0.5, 4.0, INF]),
            (w.window, "minFPSForAcceleratedSim", [NAN], [-1.0, 0.0, 30.0, INF]),
            (w.unit, "speed", [NAN, INF, -INF], [-2.0, 0.0, 3.5]),
            (w.unit, "targetAcceptanceRadius", [-0.5, NAN], [0.0, 2.0]),
            (w.unit, "sizeFactor", [-0.1, NAN, INF], [0.0, 0.05]),
            (w.unit, "lineOfSight", [-1.0, NAN], [0.0, 8.0]),
            (w.unit, "displayablePercentageValue", [NAN, INF, -INF], [-20.0, 50.0, 150.0]),
            (w.unit, "_orientation", [NAN, INF, -INF], [0.0, 45.0, 359.5]),
            (w.units, "baseUnitSizeFactor", [-1.0, NAN, INF], [0.0, 0.1]),
            (w.camera, "radius", [NAN, INF, -INF], [-3.0, 0.0, 15.0]),
            (w.camera, "theta", [NAN, INF], [-90.0, 720.0]),
            (w.camera, "phi", [NAN, -INF], [0.0, 60.0, -30.0]),
            (w.camera, "additionalHeight", [NAN, INF], [-2.0, 0.0, 3.5]),
        ]
        for target, name, refused, accepted in cases:
            for value in refused:
                with self.subTest(property=name, value=value):
                    before = getattr(target, name)
                    with self.assertRaises(ValueError) as caught:
                        setattr(target, name, value)
                    message = str(caught.exception)
                    self.assertTrue(message.startswith(name + " must be "), message)
                    self.assertTrue(message.endswith(", got " + repr(value)), message)
                    after = getattr(target, name)
                    self.assertTrue(after == before or (math.isnan(after) and math.isnan(before)))
            for value in accepted:
                with self.subTest(property=name, value=value):
                    setattr(target, name, value)
                    self.assertEqual(getattr(target, name), single(value) if isinstance(value, float) else value)
        with self.assertRaisesRegex(ValueError, "^lineOfSight must be 0 or more"):
            w.units.setVisibleTypes(0, [1], -4.0)

    def test_points_and_click_distances_that_can_only_be_mistakes(self):
        w = self.world
        events = w.window.create(oe.EventManager_)
        selector = w.window.create(oe.UnitSelector, w.units)
        w.unit.setTarget(oe.Vec2(6, 6))
        # (name in the message, call, argument)
        calls = [
            ("position", lambda p: setattr(w.unit, "position", p)),
            ("direction", lambda p: setattr(w.unit, "direction", p)),
            ("setTarget", w.unit.setTarget),
            ("moveSelection", selector.moveSelection),
            ("position", lambda p: w.units.create(oe.Unit, w.asset, p)),
        ]
        for name, call in calls:
            for point in (oe.Vec2(NAN, 1), oe.Vec2(2, INF), oe.Vec2(-INF, NAN)):
                with self.subTest(call=name, point=point):
                    count = len(w.units.getElements())
                    with self.assertRaises(ValueError) as caught:
                        call(point)
                    message = str(caught.exception)
                    self.assertTrue(message.startswith(name + " must be "), message)
                    self.assertTrue(message.endswith(", got " + repr(point)), message)
                    self.assertEqual(len(w.units.getElements()), count)
        # Nothing changed: the unit stands where it stood and still heads for its target.
        self.assertEqual((w.unit.position.x, w.unit.position.y), (4, 4))
        self.assertEqual((w.unit.getTargetPosition().x, w.unit.getTargetPosition().y), (6, 6))
        # A click distance is a length: NaN or a negative one would make every click a drag.
        for value in (NAN, -1.0):
            with self.subTest(maxDistanceForClick=value):
                with self.assertRaisesRegex(ValueError, "^maxDistanceForClick must be 0 or more"):
                    events.maxDistanceForClick = value
        self.assertEqual(events.maxDistanceForClick, 20.0)
        events.maxDistanceForClick = 0.0
        self.assertEqual(events.maxDistanceForClick, 0.0)

    def test_the_messages_give_the_accepted_range(self):
        w = self.world
        with self.assertRaises(ValueError) as caught:
            w.window.simulationStepTime = 0
        self.assertEqual(str(caught.exception),
                         "simulationStepTime must be 1 or more (milliseconds per simulation step), got 0")
        with self.assertRaises(ValueError) as caught:
            w.window.simulationSpeedFactor = -1
        self.assertEqual(str(caught.exception), "simulationSpeedFactor must be 0 or more (simulated time per real "
                                                "time: 1 is real time, 0 pauses), got -1.0")

    def test_a_speed_factor_of_zero_pauses_and_the_loop_runs_on(self):
        window = self.world.window
        window.simulationStepTime = 10
        window.simulationSpeedFactor = 0.0
        timers = window.create(oe.TimerManager)
        frames = []

        def frame():
            frames.append(window.simulationTime)
            if len(frames) == 3:
                window.simulationSpeedFactor = 1.0
            if window.simulationTime > 0:
                window.close()
        timers.addAbsoluteTimer(frame, 0.0, True)
        window.run()
        self.assertEqual(frames[:3], [0, 0, 0])
        self.assertGreater(window.simulationTime, 0)


class WrongTypeTest(ContextTestCase):
    def test_each_named_property(self):
        w = World()
        try:
            cases = [
                (w.unit, "speed", "fast", "speed: expected float, got str"),
                (w.unit, "position", 3, "position: expected Vec2, got int"),
                (w.unit, "type", 1.5, "type: expected int, got float"),
                (w.unit, "displayableText", None, "displayableText: expected str, got None"),
                (w.window, "simulationStepTime", 16.0, "simulationStepTime: expected int, got float"),
                (w.window, "paused", "yes", "paused: expected bool, got str"),
                (w.camera, "lockedOnUnit", w.asset, "lockedOnUnit: expected Unit, got UnitAsset"),
                (w.terrain, "originOffset", oe.Vec2(1, 2), "originOffset: expected Vec3, got Vec2"),
                # An int beyond what a number property holds is said to be so.
                (w.window, "simulationStepTime", 2 ** 40,
                 "simulationStepTime: expected int, got an int out of range (1099511627776)"),
                (w.unit, "type", -2 ** 31 - 1, "type: expected int, got an int out of range (-2147483649)"),
                (w.unit, "speed", 10 ** 400, "speed: expected float, got an int out of range"),
            ]
            for target, name, value, message in cases:
                with self.subTest(property=name):
                    with self.assertRaises(TypeError) as caught:
                        setattr(target, name, value)
                    self.assertEqual(str(caught.exception), message)
            # Errors the setter itself raises stay as they are.
            with self.assertRaisesRegex(ValueError, "^Invalid Camera object$"):
                w.window.camera = None
        finally:
            w.release()

    def test_every_settable_property_of_the_module_names_itself(self):
        w = World()
        selector = w.window.create(oe.UnitSelector, w.units)
        events = w.window.create(oe.EventManager_)
        objects = [w.window, w.terrain, w.units, w.unit, w.asset, w.camera, oe.Camera(), selector, events,
                   oe.AnimatedUnitAsset([""], [1.0], [0.0]), oe.Timer(), oe.Vec3(1, 2, 3), oe.iVec4(1, 2, 3, 4),
                   oe.Color(1, 2, 3)]
        checked = 0
        try:
            for target in objects:
                for name in dir(type(target)):
                    attribute = getattr(type(target), name, None)
                    if not isinstance(attribute, property) or attribute.fset is None:
                        continue
                    with self.subTest(type=type(target).__name__, property=name):
                        try:
                            setattr(target, name, object())
                        except TypeError as e:
                            self.assertTrue(str(e).startswith(name + ": expected "), str(e))
                            self.assertTrue(str(e).endswith(", got object"), str(e))
                            checked += 1
            self.assertGreater(checked, 60)
        finally:
            del selector, events
            w.release()


class WindowSizeTest(ContextTestCase):
    def test_zero_is_refused_and_a_negative_size_is_the_default(self):
        for args in [(oe.iVec2(0, 0),), (oe.iVec2(0, 50),), (oe.iVec2(50, 0),), (oe.iVec4(0, 0, 0, 40),)]:
            with self.subTest(args=args):
                with self.assertRaises(ValueError) as caught:
                    oe.Window_(*args)
                self.assertIn("must be 1 pixel or more (a negative one asks for the default size)",
                              str(caught.exception))
        window = oe.Window_(oe.iVec2(-1, -1), HIDDEN)
        size = window.windowSize
        zoom = window.dpiZoom
        self.assertEqual((size.x, size.y), (int(zoom * 1024), int(zoom * 768)))
        window.run(0)


class UnitManagerCreateTest(ContextTestCase):
    def test_a_class_that_is_no_unit_class_is_named(self):
        w = World()
        try:
            for cls in (oe.Plot, oe.UnitAsset, int):
                with self.subTest(cls=cls.__name__):
                    with self.assertRaises(TypeError) as caught:
                        w.units.create(cls, "x")
                    self.assertEqual(str(caught.exception),
                                     "UnitManager.create: %s is not a unit class: the class given first must be "
                                     "Unit or a subclass of it" % cls.__name__)

            class Villager(oe.Unit):
                pass
            self.assertIsInstance(w.units.create(Villager, w.asset, oe.Vec2(1, 1)), Villager)
            # A factory is no class: what it returns is checked.
            made = w.units.create(lambda manager, *args: oe.Unit(manager, *args), w.asset, oe.Vec2(2, 2))
            self.assertIsInstance(made, oe.Unit)
        finally:
            w.release()

    def test_a_unit_made_after_the_run_names_the_ended_run(self):
        w = World()
        try:
            w.window.run(1)
            for asset in (w.asset, oe.UnitAsset(oe.Color(0, 0, 255), oe.iVec2(4, 4))):
                with self.subTest(loaded=asset.isLoaded()):
                    with self.assertRaises(RuntimeError) as caught:
                        w.units.create(oe.Unit, asset, oe.Vec2(3, 3))
                    self.assertTrue(str(caught.exception).startswith(
                        "UnitManager.create: this window's run has ended"), str(caught.exception))
        finally:
            w.release()


class MissingFilesTest(FolderTestCase):
    def test_missing_files_say_they_do_not_exist(self):
        window = oe.Window_(oe.iVec2(32, 24), HIDDEN)
        slp = os.path.join(self.folder.name, "villagr.slp")
        png = os.path.join(self.folder.name, "villagr.png")
        cases = [
            (lambda: oe.UnitAsset(slp).load(), "Error loading SLP file %s: No such file or directory" % slp),
            (lambda: oe.UnitAsset(png).load(), "Couldn't open %s: No such file or directory" % png),
            (lambda: oe.Texture(png), "Couldn't open %s: No such file or directory" % png),
        ]
        for call, message in cases:
            with self.subTest(message=message):
                with self.assertRaises(RuntimeError) as caught:
                    call()
                self.assertEqual(str(caught.exception), message)
        window.run(0)


class LockedUnitTest(ContextTestCase):
    def test_a_deleted_unit_is_let_go_in_the_frame_it_is_deleted_paused_or_not(self):
        for paused in (True, False):
            with self.subTest(paused=paused):
                w = World()
                w.window.camera = w.camera
                w.window.paused = paused
                timers = w.window.create(oe.TimerManager)
                unit = w.units.create(oe.Unit, w.asset, oe.Vec2(10, 12))
                w.camera.lockedOnUnit = unit
                seen = []

                def frame():
                    seen.append(w.camera.lockedOnUnit)
                    if len(seen) == 2:
                        unit.delete()
                        seen.append(w.camera.lockedOnUnit)
                        unit.position = oe.Vec2(3, 3)
                    if len(seen) == 6:
                        w.window.close()
                timers.addAbsoluteTimer(frame, 0.0, True)
                w.window.run()
                self.assertIs(seen[1], unit)
                self.assertEqual(seen[2:], [None] * 4)
                aim = w.camera.aim2DPosition
                self.assertEqual((aim.x, aim.y), (10.0, 12.0))
                del unit, timers, frame
                w.release()


# What a child's environment leaves out unless the test gives it (run_script removes a variable set to None).
NO_DISPLAY = dict.fromkeys(("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XDG_RUNTIME_DIR"))


def unused_display():
    """A display number no X server listens on here."""
    for number in range(4242, 4342):
        if not os.path.exists("/tmp/.X11-unix/X%d" % number) and not os.path.exists("/tmp/.X%d-lock" % number):
            return ":%d" % number
    raise unittest.SkipTest("no free display number")


class NoDisplayTest(unittest.TestCase):
    BODY = """
        import orvoengine as oe
        context = oe.Context()
        try:
            oe.Window_(oe.iVec2(64, 48))
            print("opened")
        except RuntimeError as e:
            print("refused:", e)
    """

    def test_the_first_window_names_the_display(self):
        display = unused_display()
        # SDL's offscreen driver loads EGL and a GL driver of its own and unloads them at exit: what
        # they leak has no library name left for the sanitizer build's suppressions to match.
        quiet = {}
        if "ASAN_OPTIONS" in os.environ:
            quiet["ASAN_OPTIONS"] = os.environ["ASAN_OPTIONS"] + ":detect_leaks=0"
        cases = [
            ({}, "DISPLAY is not set"),
            ({"DISPLAY": display}, "DISPLAY is '%s' and no X server answers there" % display),
            ({"SDL_VIDEODRIVER": "offscreen"}, "SDL's video driver is 'offscreen' (SDL_VIDEODRIVER is 'offscreen')"),
        ]
        for env, text in cases:
            with self.subTest(env=env):
                out = run_script(self.BODY, env={**NO_DISPLAY, **env, **quiet})
                self.assertEqual(out.returncode, 0, out.stderr[-2000:])
                self.assertIn("refused:", out.stdout)
                self.assertIn(text, out.stdout)
                self.assertNotIn("GLEW", out.stdout)


class ImportInterruptTest(unittest.TestCase):
    """An audit hook runs script code at a known point of the import: when the binding layer sets
    up its types, inside the module's initialisation. What the hook raises there is what a signal
    handler (Ctrl-C, a script's SIGTERM handler) raises when the signal lands in the import."""

    BODY = """
        import signal, sys
        def hook(event, args):
            if event == "object.__setattr__" and getattr(args[0], "__name__", "") == "pybind11_type":
                %s
        sys.addaudithook(hook)
        try:
            import orvoengine
            print("imported")
        except ImportError as e:
            print("ImportError:", e)
    """

    def test_keyboard_interrupt_and_system_exit_pass_through(self):
        display = dict(NO_DISPLAY, DISPLAY=os.environ.get("DISPLAY", ""))
        cases = [
            # An unhandled KeyboardInterrupt ends the interpreter by SIGINT.
            ("signal.raise_signal(signal.SIGINT)", -signal.SIGINT, "KeyboardInterrupt"),
            ("raise KeyboardInterrupt", -signal.SIGINT, "KeyboardInterrupt"),
            ("raise SystemExit(7)", 7, ""),
        ]
        for action, status, shown in cases:
            with self.subTest(action=action):
                out = run_script(self.BODY % action, env=display)
                self.assertEqual(out.returncode, status, out.stderr[-2000:])
                self.assertNotIn("imported", out.stdout)
                self.assertNotIn("ImportError", out.stdout + out.stderr)
                self.assertIn(shown, out.stderr)
                self.assertNotIn("terminate called", out.stderr)
        # Any other error there is the import's failure.
        out = run_script(self.BODY % "raise OSError('hook')", env=display)
        self.assertEqual(out.returncode, 0, out.stderr[-2000:])
        self.assertIn("ImportError: initialization failed", out.stdout)


if __name__ == "__main__":
    unittest.main()
