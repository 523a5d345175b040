"""What the engine holds of a script, and for how long.

A round of a game is a window with its scene; a script lets go of it by dropping its references, and
Python's cycle collector then frees the whole round even when the script's objects and the engine's refer to
each other (an element that stores its window, a timer whose callable uses the window...). What the script
still holds keeps working. GL objects live as long as the engine's one GL context, so they go from one
window to the next; what is let go on another thread is released by the engine's thread."""
import contextlib
import ctypes
import gc
import io
import os
import struct
import sys
import tempfile
import textwrap
import threading
import unittest
import weakref

import make_textures
import orvoengine as oe

from testkit import docs
from testkit.cases import HIDDEN, ContextTestCase, FolderTestCase
from testkit.children import run_child
from testkit.screen import capture_while_running

SANITIZED = os.environ.get("ORVO_SANITIZED") == "1"
ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")

SDL = ctypes.CDLL("libSDL2-2.0.so.0")
SDL.SDL_GetWindowID.argtypes = [ctypes.c_void_p]
SDL.SDL_GetWindowID.restype = ctypes.c_uint32
SDL.SDL_GetWindowFromID.argtypes = [ctypes.c_uint32]
SDL.SDL_GetWindowFromID.restype = ctypes.c_void_p
SDL.SDL_PushEvent.argtypes = [ctypes.c_void_p]
SDL_KEYDOWN = 0x300


class Game:
    """A script's own game object: it holds the round's window and whatever else a game keeps."""


def weak(*objects):
    return [weakref.ref(o) for o in objects]


def names_alive(refs):
    return [name for name, ref in refs.items() if ref() is not None]


def write_sheet(folder):
    """An image of two 8 x 16 frames side by side with its sprite description: the path of a one-frame
    animation for an AnimatedUnitAsset (five directions need five frames: ten paths of one frame each)."""
    image = os.path.join(folder, "sheet.png")
    rows = [[(200, 40, 40, 255)] * 8 for _ in range(16)]
    make_textures.write_png(image, 8, 16, rows)
    description = os.path.join(folder, "sheet.txt")
    with open(description, "w") as f:
        f.write("0, 0, 8, 16, 4, 15\n" * 5)
    return image + ";" + description


# ---------------------------------------------------------------------------
# Rounds that refer back to themselves through the engine: each builder makes a window and a scene in
# which something the engine holds uses the window, the game object or a manager, runs it, and returns
# what must go once the script lets go.

def scene(game):
    game.window = oe.Window_(oe.iVec2(96, 72), HIDDEN)
    game.terrain = game.window.create(oe.Heightmap, oe.iVec2(8, 8))
    game.units = game.window.create(oe.UnitManager, game.terrain)
    game.asset = oe.UnitAsset(oe.Color(200, 40, 40), oe.iVec2(8, 12))
    game.timers = game.window.create(oe.TimerManager)
    return game.window


class StoresGame(oe.UIElement):
    def __init__(self, ui, game):
        super().__init__(ui)
        self.game = game
        self.frames = 0

    def buildFrame(self):
        self.frames += 1


class ListenerStoresWindow(oe.EventListener_):
    def __init__(self, events, window):
        super().__init__(events)
        self.window_kept = window


class TerrainStoresGame(oe.Heightmap):
    def __init__(self, window, size, game):
        super().__init__(window, size)
        self.game = game


class UnitStoresManager(oe.Unit):
    def __init__(self, units, asset, position):
        super().__init__(units, asset, position)
        self.units = units


class UnitStoresItsTimer(oe.Unit):
    def __init__(self, units, asset, position, timers):
        super().__init__(units, asset, position)
        self.ticks = 0
        self.timer = timers.addTimer(self.tick, 0.016, True)

    def tick(self):
        self.ticks += 1


def ui_element(game):
    scene(game)
    game.ui = game.window.create(oe.UIManager_)
    game.ui.create(StoresGame, game)


def listener(game):
    scene(game)
    events = game.window.create(oe.EventManager_)
    events.create(ListenerStoresWindow, game.window)


def heightmap_subclass(game):
    scene(game)
    game.window.create(TerrainStoresGame, oe.iVec2(4, 4), game)


def unit_subclass(game):
    scene(game)
    game.units.create(UnitStoresManager, game.asset, oe.Vec2(2, 2))


def repeating_timer(game):
    window = scene(game)
    game.timers.addTimer(lambda: window.simulationTime, 0.016, True)
    game.timers.addAbsoluteTimer(lambda: window.frameTime, 0.0, True)


def one_shot_timer_not_yet_due(game):
    window = scene(game)
    game.timers.addTimer(lambda: window.close(), 600.0, False)
    game.timers.addAbsoluteTimer(lambda: window.close(), 600.0, False)


def timer_the_script_holds(game):
    window = scene(game)
    game.held = game.timers.addTimer(lambda: window.simulationTime, 0.016, True)


def unit_delegate(game):
    scene(game)
    units = game.units
    unit = units.create(oe.Unit, game.asset, oe.Vec2(2, 2))
    unit.onStoppedMoving.bind(lambda: units.getElements())
    unit.onTargetOrDirectionSet.bind(lambda: game)


def animation_callback(game):
    scene(game)
    units = game.units
    asset = oe.AnimatedUnitAsset([game.sheet] * 10, [0.1], [0.0])
    unit = units.create(oe.Unit, asset, oe.Vec2(2, 2))
    unit.startAnimation(0, 1.0, lambda: units.getElements())


def unit_stores_its_timer(game):
    scene(game)
    for i in range(20):
        game.units.create(UnitStoresItsTimer, game.asset, oe.Vec2(1 + i % 6, 1 + i // 6), game.timers)


def listener_delegate_and_standalone_delegate(game):
    window = scene(game)
    events = window.create(oe.EventManager_)
    listening = events.create(oe.EventListener_)
    listening.onSetActive.bind(lambda: window)
    game.news = oe.Delegate()
    game.news.bind(lambda: game.window)


def delegate_kept_by_its_owner(game):
    scene(game)
    unit = game.units.create(UnitStoresManager, game.asset, oe.Vec2(2, 2))
    unit.stopped = unit.onStoppedMoving  # a delegate object, which keeps its unit's Python object


ROUNDS = [ui_element, listener, heightmap_subclass, unit_subclass, repeating_timer, one_shot_timer_not_yet_due,
          timer_the_script_holds, unit_delegate, animation_callback, unit_stores_its_timer,
          listener_delegate_and_standalone_delegate, delegate_kept_by_its_owner]


class CyclesThroughTheEngineTest(FolderTestCase):
    def play(self, build):
        game = Game()
        game.sheet = write_sheet(self.folder.name)
        build(game)
        game.window.run(3)
        refs = {"window": weakref.ref(game.window), "game": weakref.ref(game),
                "units": weakref.ref(game.units), "terrain": weakref.ref(game.terrain)}
        for i, unit in enumerate(game.units.getElements()):
            refs["unit %d" % i] = weakref.ref(unit)
        return refs

    def test_a_round_that_refers_back_to_itself_goes_with_the_collector(self):
        for build in ROUNDS:
            with self.subTest(build.__name__):
                refs = [self.play(build) for _ in range(3)]
                gc.collect()
                self.assertEqual([names_alive(r) for r in refs], [[], [], []])

    def test_what_the_script_holds_keeps_working_through_collections(self):
        game = Game()
        scene(game)
        game.ui = game.window.create(oe.UIManager_)
        game.ui.create(StoresGame, game)
        game.units.create(UnitStoresItsTimer, game.asset, oe.Vec2(2, 2), game.timers)
        unit = game.units.create(UnitStoresManager, game.asset, oe.Vec2(3, 3))
        stopped = []
        unit.onStoppedMoving.bind(lambda: stopped.append(game.window.simulationTime))
        unit.speed = 2.0
        unit.setTarget(oe.Vec2(3.5, 3))
        fired = []
        game.timers.addTimer(lambda: fired.append(game.window.simulationTime), 0.016, True)
        del unit
        gc.collect()
        game.window.run(10)
        gc.collect()
        # The managers list the script's own subclass instances, with what they stored.
        panel, = game.ui.getElements()
        self.assertIsInstance(panel, StoresGame)
        self.assertIs(panel.game, game)
        self.assertGreater(panel.frames, 0)
        ticking, walker = game.units.getElements()
        self.assertIsInstance(ticking, UnitStoresItsTimer)
        self.assertGreater(ticking.ticks, 5)
        self.assertIs(walker.units, game.units)
        self.assertEqual(len(stopped), 1)
        self.assertGreater(len(fired), 5)

    def test_shared_objects_survive_the_collection_of_one_round(self):
        # A timer the script holds and adds to two rounds' managers, a delegate and a callable shared
        # between rounds: the collector frees the first round and leaves all of them working.
        keep = Game()
        scene(keep)
        log = []
        shared = keep.timers.addTimer(lambda: log.append("shared"), 0.016, True)
        standalone = oe.Delegate()
        callable_ = lambda: log.append("delegate")  # noqa: E731
        standalone.bind(callable_)

        def dropped_round():
            game = Game()
            scene(game)
            game.timers.addTimer(shared)
            unit = game.units.create(UnitStoresManager, game.asset, oe.Vec2(2, 2))
            unit.onStoppedMoving.bind(callable_)
            unit.delegate = standalone
            game.window.run(2)
            return weak(game.window, game)

        for _ in range(3):
            refs = dropped_round()
            gc.collect()
            self.assertEqual([r() for r in refs], [None, None])
            standalone.broadcast()
            callable_()
            self.assertTrue(shared.isActive())
        keep.window.run(3)
        self.assertEqual(log.count("delegate"), 6)
        self.assertGreaterEqual(log.count("shared"), 3)

    def test_the_collector_running_on_another_thread_during_a_run(self):
        game = Game()
        scene(game)
        ticks = []
        game.timers.addAbsoluteTimer(lambda: ticks.append(1), 0.0, True)
        rounds = []
        stop = threading.Event()

        def collect():
            while not stop.is_set():
                gc.collect()

        def drop_rounds():
            for _ in range(3):
                other = Game()
                scene(other)
                other.units.create(UnitStoresManager, other.asset, oe.Vec2(2, 2))
                rounds.append(weak(other.window, other, other.units))
                del other

        drop_rounds()
        worker = threading.Thread(target=collect)
        worker.start()
        try:
            game.window.run(20)
        finally:
            stop.set()
            worker.join()
        gc.collect()
        self.assertGreater(len(ticks), 0)
        self.assertEqual([[r() for r in round_] for round_ in rounds], [[None, None, None]] * 3)

    def test_the_readmes_squad_example_played_once_per_round_goes(self):
        # The README's Example 7 as written, wrapped in a function: its plot timer's lambda uses the window.
        script, = [b for b in docs.blocks(docs.read("README.md"), "python") if '"Moving units"' in b]
        self.assertIn("window.run(300)\n", script)
        script = script.replace("window.run(300)\n", "window.run(30)\n")
        source = "def play():\n" + textwrap.indent(script, "    ") + (
            "    return [weakref.ref(o) for o in (window, units, ui, plot, timers, squad[0])]\n")
        namespace = {"weakref": weakref}
        exec(compile(source, "README.md", "exec"), namespace)
        with contextlib.redirect_stdout(io.StringIO()):
            refs = [namespace["play"]() for _ in range(3)]
        gc.collect()
        self.assertEqual([[r() is None for r in round_] for round_ in refs], [[True] * 6] * 3)

    def test_the_example_game_goes_without_a_clean_up(self):
        sys.path.insert(0, os.path.join(ROOT, "examples"))
        try:
            import game as example
        finally:
            sys.path.pop(0)

        def play():
            game = example.Game(self.folder.name, (0, 0, 320, 240))
            game.run(5)
            return weak(game.window, game, game.units, game.ui, game.squad[0])

        refs = [play(), play()]
        gc.collect()
        self.assertEqual([[r() is None for r in round_] for round_ in refs], [[True] * 5] * 2)


# ---------------------------------------------------------------------------

class OneGLContextTest(FolderTestCase):
    def test_gl_objects_made_for_one_window_draw_in_the_next(self):
        path = os.path.join(self.folder.name, "red.png")
        make_textures.write_png(path, 4, 4, [[(255, 0, 0, 255)] * 4 for _ in range(4)])
        sprite = os.path.join(self.folder.name, "sprite.png")
        make_textures.write_png(sprite, 8, 12, [[(40, 200, 40, 255)] * 8 for _ in range(12)])
        first = oe.Window_(oe.iVec2(64, 48), HIDDEN)
        texture = oe.Texture(path)
        asset = oe.UnitAsset(oe.Color(200, 40, 40), oe.iVec2(8, 12))
        from_file = oe.UnitAsset(sprite)
        terrain = first.create(oe.Heightmap, oe.iVec2(8, 8))
        units = first.create(oe.UnitManager, terrain)
        units.create(oe.Unit, asset, oe.Vec2(2, 2))
        units.create(oe.Unit, from_file, oe.Vec2(3, 3))
        first.run(2)
        del first, terrain, units
        gc.collect()
        # No window is open: the context is current on a hidden window of its own.
        between = oe.Texture(path)
        # Loaded once: the asset's file is gone, and the next window draws it all the same.
        os.remove(sprite)

        second = oe.Window_(oe.iVec2(64, 48), HIDDEN)
        terrain = second.create(oe.Heightmap, oe.iVec2(8, 8))
        terrain.loadTexture(path)
        units = second.create(oe.UnitManager, terrain)
        units.create(oe.Unit, asset, oe.Vec2(2, 2))
        units.create(oe.Unit, from_file, oe.Vec2(3, 3))
        ui = second.create(oe.UIManager_)
        drawn = []

        class Picture(oe.UIElement):
            def buildFrame(self):
                oe.image(texture, oe.Vec2(4, 4))
                oe.image(between, oe.Vec2(4, 4))
                drawn.append(1)

        ui.create(Picture)
        second.run(3)
        self.assertGreater(len(drawn), 0)

    def test_gl_objects_from_before_the_last_context_went_are_refused(self):
        path = os.path.join(self.folder.name, "red.png")
        make_textures.write_png(path, 4, 4, [[(255, 0, 0, 255)] * 4 for _ in range(4)])
        window = oe.Window_(oe.iVec2(64, 48), HIDDEN)
        texture = oe.Texture(path)
        asset = oe.UnitAsset(oe.Color(200, 40, 40), oe.iVec2(8, 12))
        asset.load()
        window.run(1)
        del window
        gc.collect()
        del self.context
        gc.collect()
        self.context = oe.Context()
        window = oe.Window_(oe.iVec2(64, 48), HIDDEN)
        ui = window.create(oe.UIManager_)
        errors = []

        class Picture(oe.UIElement):
            def buildFrame(self):
                try:
                    oe.image(texture, oe.Vec2(4, 4))
                except RuntimeError as error:
                    errors.append(str(error))

        ui.create(Picture)
        window.run(1)
        self.assertTrue(errors and "red.png' was made in an OpenGL context that has ended" in errors[0], errors)
        window = oe.Window_(oe.iVec2(64, 48), HIDDEN)
        terrain = window.create(oe.Heightmap, oe.iVec2(8, 8))
        units = window.create(oe.UnitManager, terrain)
        with self.assertRaisesRegex(RuntimeError, "OpenGL context that has ended"):
            units.create(oe.Unit, asset, oe.Vec2(2, 2))
            window.run(1)


class ReleaseQueueTest(unittest.TestCase):
    def test_textures_dropped_on_another_thread_are_released_during_the_run(self):
        if SANITIZED:
            self.skipTest("the sanitizers' allocator keeps freed memory")
        child = run_child(textwrap.dedent("""
            import ctypes, gc, os, tempfile, threading, make_textures, orvoengine as oe

            class Info(ctypes.Structure):
                _fields_ = [(n, ctypes.c_size_t) for n in
                            ("arena", "ordblks", "smblks", "hblks", "hblkhd", "usmblks", "fsmblks", "uordblks",
                             "fordblks", "keepcost")]

            libc = ctypes.CDLL("libc.so.6")
            libc.mallinfo2.restype = Info

            def in_use_mb():
                info = libc.mallinfo2()
                return (info.uordblks + info.hblkhd) // (1 << 20)

            folder = tempfile.mkdtemp()
            path = os.path.join(folder, "big.png")
            make_textures.write_png(path, 256, 256, [[(x, y, 0, 255) for x in range(256)] for y in range(256)])
            context = oe.Context()
            window = oe.Window_(oe.iVec2(64, 48), 0x8)
            timers = window.create(oe.TimerManager)
            figures = {}
            handed = []

            def drop(textures):
                textures.clear()  # the last references go on this thread

            def stage():
                frame = len(figures)
                figures[frame] = in_use_mb()
                if frame == 1:
                    textures = [oe.Texture(path) for _ in range(150)]
                    figures["loaded"] = in_use_mb()
                    worker = threading.Thread(target=drop, args=(textures,))
                    del textures
                    worker.start()
                    worker.join()
                    gc.collect()
                if frame == 6:
                    window.close()

            timers.addAbsoluteTimer(stage, 0.0, True)
            window.run()
            print("figures", figures["loaded"], figures[5], flush=True)
        """), env={"PYTHONPATH": os.path.join(ROOT, "tools") + os.pathsep + os.environ.get("PYTHONPATH", "")})
        self.assertEqual(child.process.returncode, 0, child.describe())
        line = next(l for l in child.lines if l.startswith("figures"))
        loaded, later = map(int, line.split()[1:])
        # 150 textures of 256 x 256 with their mipmaps are about 50 MB.
        self.assertLess(later, loaded - 30, "the textures' memory stayed: %s" % line)


class AbandonedSceneTest(ContextTestCase):
    def test_a_scene_given_up_before_its_run_lets_go(self):
        class StoresWindow(oe.UIElement):
            def __init__(self, ui, window):
                super().__init__(ui)
                self.kept = window

        def attempt(fail):
            window = oe.Window_(oe.iVec2(64, 48), HIDDEN)
            ui = window.create(oe.UIManager_)
            ui.create(StoresWindow, window)
            ids.append(SDL.SDL_GetWindowID(window.getSDLWindow()))
            if fail:
                raise ValueError("the level file is broken")
            window.run(2)

        ids = []
        with self.assertRaises(ValueError):
            attempt(True)
        gc.collect()
        self.assertFalse(SDL.SDL_GetWindowFromID(ids[0]), "the abandoned SDL window is still open")
        attempt(False)  # the UI layer is free again


class ManagersWhenTheirWindowGoesTest(ContextTestCase):
    def test_every_manager_deletes_its_elements_with_its_window(self):
        window = oe.Window_(oe.iVec2(64, 48), HIDDEN)
        terrain = window.create(oe.Heightmap, oe.iVec2(8, 8))
        units = window.create(oe.UnitManager, terrain)
        events = window.create(oe.EventManager_)
        timers = window.create(oe.TimerManager)
        ui = window.create(oe.UIManager_)
        asset = oe.UnitAsset(oe.Color(200, 40, 40), oe.iVec2(8, 12))
        unit = units.create(oe.Unit, asset, oe.Vec2(2, 2))
        listening = events.create(oe.EventListener_)
        element = ui.create(oe.UIElement)
        callbacks = [lambda: units, lambda: events, lambda: timers]
        watched = weak(*callbacks)
        unit.onStoppedMoving.bind(callbacks[0])
        listening.onSetActive.bind(callbacks[1])
        timers.addTimer(callbacks[2], 1.0, True)
        del callbacks
        window.run(1)
        del window
        gc.collect()
        for manager, elements in ((units, [unit]), (events, [listening]), (ui, [element])):
            self.assertTrue(manager.isDeleted(), manager)
            self.assertEqual(manager.getElements(), [])
            self.assertTrue(all(e.isDeleted() for e in elements))
        self.assertTrue(timers.isDeleted())
        self.assertEqual([w() for w in watched], [None, None, None])


class EventsOfAnEndedWindowTest(ContextTestCase):
    def test_events_queued_for_a_window_whose_run_ended_do_not_reach_the_next(self):
        seen = []

        class Fails(oe.EventListener_):
            def handleEvent_(self, window, event):
                if struct.unpack_from("<I", event)[0] == SDL_KEYDOWN:
                    raise KeyError("first key")
                return False

        class Records(oe.EventListener_):
            def handleEvent_(self, window, event):
                if struct.unpack_from("<I", event)[0] == SDL_KEYDOWN:
                    seen.append(struct.unpack_from("<i", event, 20)[0])
                return False

        first = oe.Window_(oe.iVec2(64, 48), HIDDEN)
        first.create(oe.EventManager_).create(Fails)
        window_id = SDL.SDL_GetWindowID(first.getSDLWindow())
        for code in (ord("a"), ord("b"), ord("c")):
            # type, timestamp, window id, state, repeat, padding, scancode, key code, modifiers
            event = struct.pack("<IIIBBxxiiH", SDL_KEYDOWN, 0, window_id, 1, 0, 4, code, 0)
            buffer = ctypes.create_string_buffer(event + bytes(56 - len(event)), 56)
            self.assertEqual(SDL.SDL_PushEvent(buffer), 1)
        with self.assertRaises(KeyError):
            first.run(10)
        second = oe.Window_(oe.iVec2(64, 48), HIDDEN)
        second.create(oe.EventManager_).create(Records)
        second.run(3)
        self.assertEqual(seen, [])


def unit_scene():
    """A window with a unit manager on an 8 x 8 map and a loaded asset: (window, units, asset)."""
    window = oe.Window_(oe.iVec2(64, 48), HIDDEN)
    terrain = window.create(oe.Heightmap, oe.iVec2(8, 8))
    units = window.create(oe.UnitManager, terrain)
    asset = oe.UnitAsset(oe.Color(200, 40, 40), oe.iVec2(8, 12))
    asset.load()
    return window, units, asset


class UnitsThatFollowEachOtherTest(ContextTestCase):

    def test_units_made_with_their_constructor_that_follow_round_a_ring_go(self):
        # No manager lists them, so none ever deletes them: a ring of them would keep itself. What they
        # hold shows whether they went: a callable bound to each.
        for size in (1, 2, 3):
            with self.subTest(ring=size):
                window, units, asset = unit_scene()
                ring = [oe.Unit(units, asset, oe.Vec2(2 + i, 2)) for i in range(size)]
                callables = [lambda: None for _ in ring]
                for unit, callable_, followed in zip(ring, callables, ring[1:] + ring[:1]):
                    unit.onStoppedMoving.bind(callable_)
                    unit.setTarget(followed)
                watched = weak(*callables)
                window.run(2)
                del window, units, asset, ring, callables, unit, callable_, followed
                gc.collect()
                self.assertEqual([w() for w in watched], [None] * size)

    def test_a_listed_unit_holds_the_unit_it_follows(self):
        # Also when it was told whom to follow while it was being made, before its manager listed it.
        class Follower(oe.Unit):
            def __init__(self, units, asset, position, leader):
                super().__init__(units, asset, position)
                self.setTarget(leader)

        window, units, asset = unit_scene()
        leader = oe.Unit(units, asset, oe.Vec2(6, 6))  # no manager lists it: only its followers keep it
        follower = units.create(Follower, asset, oe.Vec2(2, 2), leader)
        follower.speed = 2.0
        del leader
        gc.collect()
        window.run(5)
        self.assertEqual(follower.getTargetPosition(), oe.Vec2(6, 6))
        self.assertGreater(follower.position.x, 2.0)
        self.assertGreater(follower.speed, 0.0)


class CollectorRuleTest(ContextTestCase):
    """The collector frees only what nothing else holds: an engine object that another one holds keeps what
    it holds through a collection, whatever its Python object refers to."""

    def test_a_unit_manager_that_only_a_selector_holds_keeps_its_units(self):
        window = oe.Window_(oe.iVec2(64, 48), HIDDEN)
        terrain = window.create(oe.Heightmap, oe.iVec2(8, 8))
        units = oe.UnitManager(window, terrain)  # made with its constructor: the window does not list it
        selector = window.create(oe.UnitSelector, units)
        asset = oe.UnitAsset(oe.Color(200, 40, 40), oe.iVec2(8, 12))
        unit = units.create(UnitStoresManager, asset, oe.Vec2(2, 2))
        unit.canBeSelected = True
        unit.tag = "kept"
        selector.addToSelection(unit)
        del units, unit
        gc.collect()
        selected = selector.selection
        self.assertEqual(len(selected), 1)
        unit, = selected
        self.assertIsInstance(unit, UnitStoresManager)
        self.assertFalse(unit.isDeleted())
        self.assertEqual(unit.tag, "kept")
        self.assertIs(unit.units, unit.manager)
        del selected, unit
        window.run(2)

    def test_a_followed_unit_keeps_its_callables(self):
        window, units, asset = unit_scene()
        leader = oe.Unit(units, asset, oe.Vec2(6, 6))
        leader.onTeleported.bind(lambda position, kept=leader: kept)  # refers back to the leader's own object
        watched = weakref.ref(leader)
        follower = units.create(oe.Unit, asset, oe.Vec2(2, 2))
        follower.setTarget(leader)
        del leader
        gc.collect()
        self.assertIsNotNone(watched(), "the callable of a unit still followed was let go")
        follower.setTarget(oe.Vec2(1, 1))  # the last holder lets go: the leader and its callable go
        gc.collect()
        self.assertIsNone(watched())

    def test_a_managers_object_made_again_is_that_manager(self):
        # When a manager's Python object is gone (only a selector holds the unit manager), an element's
        # "manager" makes a new one, which works as the manager.
        child = run_child(textwrap.dedent("""
            import gc, orvoengine as oe
            context = oe.Context()
            window = oe.Window_(oe.iVec2(64, 48), 0x8)
            terrain = window.create(oe.Heightmap, oe.iVec2(8, 8))
            units = oe.UnitManager(window, terrain)
            selector = window.create(oe.UnitSelector, units)
            asset = oe.UnitAsset(oe.Color(200, 40, 40), oe.iVec2(8, 12))
            unit = units.create(oe.Unit, asset, oe.Vec2(2, 2))
            del units
            gc.collect()
            manager = unit.manager
            assert type(manager) is oe.UnitManager, manager
            oe.Unit(manager, asset, oe.Vec2(1, 1))
            manager.create(oe.Unit, asset, oe.Vec2(3, 3))
            print("units", len(manager.getElements()), flush=True)
        """))
        self.assertEqual(child.process.returncode, 0, child.describe())
        self.assertIn("units 2", child.lines)


    def test_a_selector_that_alone_holds_its_unit_manager_goes_with_its_units(self):
        # Neither is listed: the selector alone holds the unit manager, which lists the unit whose
        # callable refers back to the selector. Nothing else reports the unit's object, so the ring of
        # them stayed for good.
        watched = []
        for _ in range(3):
            window = oe.Window_(oe.iVec2(64, 48), HIDDEN)
            terrain = window.create(oe.Heightmap, oe.iVec2(8, 8))
            units = oe.UnitManager(window, terrain)
            asset = oe.UnitAsset(oe.Color(200, 40, 40), oe.iVec2(8, 12))
            unit = units.create(oe.Unit, asset, oe.Vec2(2, 2))
            selector = oe.UnitSelector(window, units)
            unit.onStoppedMoving.bind(lambda: selector.selection)
            window.run(2)
            watched += [weakref.ref(unit), weakref.ref(selector)]
            del window, terrain, units, asset, unit, selector
        gc.collect()
        self.assertEqual([ref() is None for ref in watched], [True] * len(watched))

    def test_a_unit_that_only_a_follower_holds_goes_with_its_callables(self):
        # The leader, made with its constructor, is listed by no manager: once the script lets go of it,
        # only the follower holds it, and its callable refers back to the window.
        watched = []
        for _ in range(3):
            window, units, asset = unit_scene()
            leader = oe.Unit(units, asset, oe.Vec2(2, 2))
            follower = units.create(oe.Unit, asset, oe.Vec2(5, 5))
            follower.setTarget(leader)
            leader.onStoppedMoving.bind(lambda: window)
            window.run(1)
            watched.append(weakref.ref(window))
            del window, units, asset, leader, follower
        gc.collect()
        self.assertEqual([ref() is None for ref in watched], [True] * len(watched))

    def test_finalizers_that_collect_while_an_engine_object_goes(self):
        # An engine object's destructor lets go of the script's objects; their finalizers may run the
        # collector (by hand, or by allocating), which must not find the engine object's dying Python
        # object again.
        child = run_child(textwrap.dedent("""
            import gc, orvoengine as oe

            class Collects:
                def __call__(self, *args):
                    pass

                def __del__(self):
                    gc.collect()

            class Allocates:
                def __del__(self):
                    junk = [[i] for i in range(200000)]  # allocations that start collections

            delegate = oe.Delegate()
            delegate.bind(Collects())
            del delegate
            print("delegate", flush=True)

            context = oe.Context()
            window = oe.Window_(oe.iVec2(64, 48), 0x8)
            timers = window.create(oe.TimerManager)
            timers.addTimer(lambda kept=Allocates(): kept, 10.0, True)
            del timers
            window.run(1)

            class Listener(oe.EventListener_):
                pass

            events = window.create(oe.EventManager_)
            listener = events.create(Listener)
            listener.onSetActive.bind(Collects())
            del events, listener
            del window
            print("window", flush=True)
        """))
        self.assertEqual(child.process.returncode, 0, child.describe())
        self.assertEqual(child.lines, ["delegate", "window"])


if __name__ == "__main__":
    unittest.main()
