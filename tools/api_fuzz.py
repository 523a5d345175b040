#!/usr/bin/env python3
"""Random-call fuzzer of the orvoengine Python API.

Builds a small scene (window, heightmap, unit manager, event manager, timer
manager, unit asset, camera, chrono, delegate, timer, five units, and the UI,
camera and selector classes when the module has them), then, from inside the
window's run, calls random methods, reads and writes random properties and
calls module functions and constructors, all found by introspection, with
hostile arguments. Python exceptions are expected and counted; what must
never happen is a signal, an abort or a frame that never ends.

Every call is written (and flushed) to the log file before it is made, so
that the last line of the log names the call that killed the process.

A seed replays exactly when the child runs on the fixed clock
(tests/fuzz/fixed_clock.cpp, preloaded with LD_PRELOAD and seeded with
ORVO_FIXED_CLOCK_SEED, as tests/python/test_api_fuzz.py runs it): frames and
simulation steps then come at the same calls in every run. Nothing else that
depends on the machine decides a call: the engine's C random generator is
seeded with the seed, and the script listener makes calls only for the events
the fuzzer pushes itself (never for the window system's own).

    api_fuzz.py --seed N [--calls N] [--log FILE] [--per-hook N]

Exit status 0 when every call was made.
"""
import argparse
import ctypes
import faulthandler
import gc
import math
import os
import pathlib
import random
import re
import struct
import sys
import threading

# The engine, imported once the arguments are read (main), so that --help needs no build, and SDL.
oe = None
SDL = None

INT_EDGES = [0, 1, -1, 2, 3, 7, 16, 100, 255, 256, 1000, 4096, 65535, 65536, 100000,
             2**31 - 1, -2**31, 2**31, 2**32 - 1, 2**32, 2**63 - 1, -2**63, 2**64, 10**30, -10**30]
FLOAT_EDGES = [0.0, -0.0, 1.0, -1.0, 0.5, 1e-45, -1e-45, 1e-30, 1e-7, 16.0, 1e4, 1e9, 2.0**31, 2.0**63,
               1e30, 3.4e38, -3.4e38, 1e39, 1e308, float("nan"), float("inf"), float("-inf")]
# Odd strings; never a path outside the temporary folder that could exist
# (the folder itself and "." are given as paths too).
STRINGS = ["", "a", "x" * 5000, "\0", "a\0b", "é\u263a\U0001f600", "%s%n%x", "{}", "\n\t", "nonexistent.png",
           "nonexistent/file.slp", "../no/such.txt", "#ff0000", "#FF00FF80", "#", "#12345", "#zzzzzz",
           "red", "rgb(1,2,3)", "res/none.sp", ".", "./"]

SDL_USEREVENT = 0x8000
SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP = 0x401, 0x402

EVENT_NAMES = ["EVENT_CLICK", "EVENT_LONG_CLICK_BEGIN", "EVENT_LONG_CLICK_MOTION", "EVENT_LONG_CLICK_END",
               "EVENT_DRAG_BEGIN", "EVENT_DRAG_MOTION", "EVENT_DRAG_END"]

# Names that are never called.
SKIP_ALWAYS = {
    "__init__",         # re-running a constructor on a live object
    "__del__", "__reduce__", "__reduce_ex__", "__getstate__", "__setstate__", "__init_subclass__",
    "__subclasshook__", "__getattribute__", "__setattr__", "__delattr__", "__dir__", "__class__",
    "__format__", "__sizeof__", "__dict__", "__module__", "__doc__", "__weakref__",
    "run",              # a window runs once; nested runs are a single test of their own
}
# More names to leave alone, for narrowing a fault down: ORVO_API_FUZZ_SKIP=a,b
EXTRA_SKIP = set(filter(None, os.environ.get("ORVO_API_FUZZ_SKIP", "").split(",")))
# Classes never constructed by the fuzzer: a second Context or window is a
# separate subject (second GL surfaces), and the scene makes the ones it needs.
NO_CONSTRUCT = {"Context", "Window_", "Clock", "SDL_Event"}

class Budget(Exception):
    pass


def py_type_of(text):
    """The Python-side type named in a pybind11 signature fragment."""
    text = text.strip()
    m = re.match(r"glm::vec<(\d), (float|int|unsigned int)", text)
    if m:
        prefix = {"float": "", "int": "i", "unsigned int": "u"}[m.group(2)]
        return "%sVec%s" % (prefix, m.group(1))
    text = text.replace("orvoengine.", "")
    return text


def split_args(params):
    """Splits 'a: int, b: List[float] = 3' into [(name, type, has_default)]."""
    out, depth, cur = [], 0, ""
    for ch in params:
        if ch in "[(<":
            depth += 1
        elif ch in "])>":
            depth -= 1
        if ch == "," and depth == 0:
            out.append(cur)
            cur = ""
        else:
            cur += ch
    if cur.strip():
        out.append(cur)
    result = []
    for part in out:
        part = part.strip()
        if part in ("*args", "**kwargs"):
            return None
        name, _, rest = part.partition(":")
        typ, _, default = rest.partition("=")
        result.append((name.strip(), py_type_of(typ), bool(default.strip())))
    return result


def signatures(func, name):
    """Overload signatures (lists of (name, type, has_default)) from a pybind11 docstring."""
    doc = getattr(func, "__doc__", None) or ""
    sigs = []
    for m in re.finditer(r"^(?:\d+\. )?" + re.escape(name) + r"\((.*)\) ->", doc, re.M):
        args = split_args(m.group(1))
        if args is not None:
            sigs.append(args)
    return sigs


class Fuzzer:
    def __init__(self, seed, calls, log_path, tmp):
        self.rng = random.Random(seed)
        self.seed = seed
        self.calls_left = calls
        self.calls_made = 0
        self.errors = 0
        self.log = open(log_path, "a", buffering=1) if log_path else sys.stderr
        self.tmp = tmp
        self.pool = {}
        self.depth = 0
        self.driver_ids = set()
        self.classes = {n: getattr(oe, n) for n in dir(oe) if isinstance(getattr(oe, n), type)}
        self.functions = [n for n in dir(oe) if not n.startswith("_") and callable(getattr(oe, n))
                          and not isinstance(getattr(oe, n), type)]

    # ----- the pool of live engine objects -------------------------------
    def add(self, value, depth=0):
        if depth > 2 or value is None:
            return
        if isinstance(value, (list, tuple)):
            for item in value[:8]:
                self.add(item, depth + 1)
            return
        if type(value).__module__ != "orvoengine" and not isinstance(value, tuple(self.classes.values())):
            return
        if id(value) in self.driver_ids:
            return
        bucket = self.pool.setdefault(type(value).__name__, [])
        if any(v is value for v in bucket):
            return
        if len(bucket) < 40:
            bucket.append(value)
        else:
            bucket[self.rng.randrange(len(bucket))] = value

    def objects_of(self, cls_name):
        cls = self.classes.get(cls_name)
        found = []
        for name, bucket in self.pool.items():
            for value in bucket:
                if cls is not None and isinstance(value, cls):
                    found.append(value)
        return found

    def any_object(self):
        names = [n for n, b in self.pool.items() if b]
        if not names:
            return None
        return self.rng.choice(self.pool[self.rng.choice(names)])

    # ----- hostile values ------------------------------------------------
    def int_value(self):
        r = self.rng.random()
        if r < 0.6:
            return self.rng.choice(INT_EDGES)
        if r < 0.9:
            return self.rng.randint(-300, 300)
        return self.rng.randint(-2**31, 2**31 - 1)

    def float_value(self):
        r = self.rng.random()
        if r < 0.6:
            return self.rng.choice(FLOAT_EDGES)
        if r < 0.9:
            return self.rng.uniform(-300, 300)
        return self.rng.uniform(-1e30, 1e30)

    def vector(self, name):
        n = int(name[-1])
        kind = name[0]
        def comp():
            if kind == "V":
                return self.float_value()
            v = self.int_value()
            if kind == "u":
                return v % 2**32
            return max(-2**31, min(2**31 - 1, v))
        try:
            return getattr(oe, name)(*[comp() for _ in range(n)])
        except Exception:
            return getattr(oe, name)()

    def float_list(self):
        n = self.rng.choice([0, 1, 2, 3, 4, 5, 7, 15, 16, 17, 63, 64, 65, 256, 289, 1000])
        return [self.float_value() for _ in range(n)]

    def int_list(self):
        n = self.rng.choice([0, 1, 2, 3, 7, 16, 17, 64, 289])
        return [self.int_value() for _ in range(n)]

    def callable_value(self):
        fuzzer = self
        choice = self.rng.randrange(5)
        if choice == 4:
            # A callable that keeps an object of the pool: a cycle through the engine when the engine
            # holds the callable and the object holds what holds it.
            kept = self.any_object()
            return lambda *a, **k: kept
        if choice == 0:
            return lambda *a, **k: None
        if choice == 1:
            def raises(*a, **k):
                raise ValueError("fuzz callback")
            return raises
        if choice == 2:
            def reenters(*a, **k):
                fuzzer.fuzz_some(2)
                return True
            return reenters
        return lambda *a, **k: a

    def path_value(self):
        """A file path as a str, bytes or pathlib.Path, its name sometimes not UTF-8 (a str as
        os.listdir gives such a name)."""
        path = self.rng.choice(STRINGS + [os.path.join(self.tmp, "missing.png"), self.tmp,
                                          os.path.join(self.tmp, os.fsdecode(b"x\xff.png")),
                                          os.fsdecode(b"dir\xff/x\xfe.slp;d\xff.txt")])
        form = self.rng.randrange(3)
        return path if form == 0 else os.fsencode(path) if form == 1 else pathlib.Path(path)

    def value_of(self, typ):
        """A hostile value of a named type, sometimes of another type."""
        if self.rng.random() < 0.12:
            return self.any_value()
        t = typ.strip()
        if t in ("int", "SupportsInt"):
            return self.int_value()
        if t in ("float", "SupportsFloat"):
            return self.float_value()
        if t == "bool":
            return self.rng.choice([True, False])
        if t == "str":
            return self.rng.choice(STRINGS + [os.path.join(self.tmp, "missing.png"), self.tmp])
        if t == "Union[str, bytes, os.PathLike]":  # a file path
            return self.path_value()
        if t in ("function", "Callable", "object") or t.startswith("Callable"):
            return self.callable_value()
        if t.startswith("List[float]"):
            return self.float_list()
        if t.startswith("List[int]"):
            return self.int_list()
        if t == "List[Union[str, bytes, os.PathLike]]":
            return [self.path_value() for _ in range(self.rng.randrange(4))]
        if t.startswith("List[str]"):
            return [self.rng.choice(STRINGS) for _ in range(self.rng.randrange(4))]
        if t.startswith("List[") or t == "Iterable":
            inner = t[5:-1] if t.startswith("List[") else "Unit"
            return [self.value_of(inner) for _ in range(self.rng.randrange(4))]
        if re.fullmatch(r"[iu]?Vec[234]", t):
            return self.vector(t)
        if t not in self.classes and t + "_" in self.classes:
            t += "_"  # C++ names in signatures: UIManager for "UIManager_"
        if t in self.classes:
            objs = self.objects_of(t)
            if objs and self.rng.random() < 0.9:
                return self.rng.choice(objs)
            if t == "Color":
                return oe.Color(self.rng.randrange(256), self.rng.randrange(256), self.rng.randrange(256))
            return None
        return self.any_value()

    def any_value(self):
        r = self.rng.randrange(12)
        if r == 0:
            return None
        if r == 1:
            return self.int_value()
        if r == 2:
            return self.float_value()
        if r == 3:
            return self.rng.choice(STRINGS)
        if r == 4:
            return self.float_list()
        if r == 5:
            return self.vector(self.rng.choice(["Vec2", "Vec3", "Vec4", "iVec2", "iVec3", "iVec4",
                                                "uVec2", "uVec3", "uVec4"]))
        if r == 6:
            return self.callable_value()
        if r == 7:
            return self.rng.choice(list(self.classes.values()))
        if r == 8:
            return self.rng.choice([True, False, b"\xff\x00", (), {}, object()])
        return self.any_object()

    # ----- targets -------------------------------------------------------
    def members(self, cls):
        seen = {}
        for klass in reversed(cls.__mro__):
            if klass.__module__ != "orvoengine" and klass is not object:
                if not klass.__name__.startswith("pybind11"):
                    pass
            for name, attr in vars(klass).items():
                if klass is object or klass.__name__ == "pybind11_object":
                    continue
                seen[name] = attr
        return seen

    def avoid(self, owner, name, args):
        """Call patterns that are known faults handled elsewhere, or that
        are unbounded by design."""
        if name in EXTRA_SKIP:
            return True
        if name in ("create", "createAt"):
            if any(a in (getattr(oe, "Window_", None), getattr(oe, "Context", None)) for a in args):
                return True
        return False

    def log_call(self, text):
        if len(text) > 400:
            text = text[:400] + "..."
        self.log.write("%d %s\n" % (self.calls_made, text))
        self.log.flush()

    def short(self, value):
        try:
            text = repr(value)
        except Exception:
            text = "<%s>" % type(value).__name__
        return text if len(text) <= 80 else text[:77] + "..."

    def call(self, label, func, args):
        if self.calls_left <= 0:
            raise Budget()
        self.calls_left -= 1
        self.calls_made += 1
        self.log_call("%s(%s)" % (label, ", ".join(self.short(a) for a in args)))
        try:
            result = func(*args)
        except (Budget, KeyboardInterrupt):
            raise
        except BaseException:
            self.errors += 1
            return None
        self.add(result)
        return result

    def args_for(self, func, name, drop_self):
        sigs = signatures(func, name)
        if sigs and self.rng.random() < 0.9:
            sig = self.rng.choice(sigs)
            if drop_self and sig and sig[0][0] == "self":
                sig = sig[1:]
            elif drop_self and sig:
                sig = sig[1:]
            n = len(sig)
            while n > 0 and sig[n - 1][2] and self.rng.random() < 0.3:
                n -= 1
            return [self.value_of(t) for (_, t, _) in sig[:n]]
        return [self.any_value() for _ in range(self.rng.randrange(4))]

    def fuzz_one(self):
        r = self.rng.random()
        if r < 0.004:
            # The collector, on this thread or on another one, at any point of a run.
            if self.rng.random() < 0.5:
                self.call("gc.collect", gc.collect, [])
            else:
                worker = threading.Thread(target=gc.collect)
                self.call("gc.collect on a thread", lambda: (worker.start(), worker.join()), [])
            return
        if r < 0.06 and self.functions:
            name = self.rng.choice(self.functions)
            func = getattr(oe, name)
            args = self.args_for(func, name, False)
            if not self.avoid(oe, name, args):
                self.call("oe.%s" % name, func, args)
            return
        if r < 0.12:
            name = self.rng.choice(sorted(self.classes))
            if name in NO_CONSTRUCT:
                return
            cls = self.classes[name]
            args = self.args_for(cls.__init__, "__init__", True)
            if not self.avoid(cls, "__init__", args):
                self.call("oe.%s" % name, cls, args)
            return
        obj = self.any_object()
        if r < 0.15:
            # The class itself: static methods and class attributes.
            obj = self.classes[self.rng.choice(sorted(self.classes))]
            name = self.rng.choice(sorted(n for n in vars(obj) if n not in SKIP_ALWAYS) or ["__doc__"])
            attr = vars(obj).get(name)
            if isinstance(attr, staticmethod) or type(attr).__name__ == "builtin_function_or_method" or (
                    name in vars(obj) and not callable(attr) and not isinstance(attr, property)):
                func = getattr(obj, name)
                if callable(func):
                    args = self.args_for(func, name, False)
                    if not self.avoid(obj, name, args):
                        self.call("oe.%s.%s" % (obj.__name__, name), func, args)
                else:
                    self.call("oe.%s.%s" % (obj.__name__, name), lambda: getattr(obj, name), [])
            return
        if obj is None:
            return
        members = self.members(type(obj))
        names = [n for n in members if n not in SKIP_ALWAYS]
        if not names:
            return
        name = self.rng.choice(sorted(names))
        attr = members[name]
        label = "%s#%x.%s" % (type(obj).__name__, id(obj) & 0xffff, name)
        if isinstance(attr, property):
            if attr.fset is not None and self.rng.random() < 0.6:
                typ = None
                doc = attr.fset.__doc__ or ""
                m = re.search(r", arg[01]: (.*)\) ->", doc)
                if m:
                    typ = py_type_of(m.group(1))
                value = self.value_of(typ) if typ else self.any_value()
                if self.avoid(obj, name, [value]):
                    return
                self.call(label + " =", lambda v: setattr(obj, name, v), [value])
            else:
                self.call(label, lambda: getattr(obj, name), [])
            return
        if not callable(attr):
            self.call(label, lambda: getattr(obj, name), [])
            return
        is_static = isinstance(attr, staticmethod) or type(attr).__name__ == "builtin_function_or_method"
        bound = getattr(obj, name, None)
        if bound is None:
            return
        args = self.args_for(attr if not is_static else bound, name, not is_static)
        if self.avoid(obj, name, args):
            return
        self.call(label, bound, args)

    def push_events(self, window):
        """Now and then an event of the fuzzer's own for the window: a user event, or a press and release
        of a mouse button (which the engine may turn into a click or a drag)."""
        r = self.rng.random()
        if r >= 0.3:
            return
        try:
            handle = window.getSDLWindow()
            window_id = SDL.SDL_GetWindowID(handle) if handle else 0
        except Exception:
            return
        if r < 0.15:
            # type, timestamp, window id, code, two pointers
            events = [struct.pack("<IIIi", SDL_USEREVENT + self.rng.randrange(100), 0, window_id,
                                  self.rng.randrange(-5, 5))]
        else:
            x, y = self.rng.randrange(-10, 200), self.rng.randrange(-10, 150)
            button = self.rng.choice([1, 1, 1, 2, 3])
            # type, timestamp, window id, mouse id, button, state, clicks, padding, x, y
            events = [struct.pack("<IIIIBBBxii", kind, 0, window_id, 0, button, state, 1, x, y)
                      for kind, state in ((SDL_MOUSEBUTTONDOWN, 1), (SDL_MOUSEBUTTONUP, 0))]
        for event in events:
            buffer = ctypes.create_string_buffer(event + bytes(56 - len(event)), 56)
            SDL.SDL_PushEvent(buffer)
        self.log_call("pushed %d event(s)" % len(events))

    def fuzz_some(self, count):
        if self.depth > 2:
            return
        self.depth += 1
        try:
            for _ in range(count):
                self.fuzz_one()
        finally:
            self.depth -= 1


def build_scene(fuzzer, folder):
    """The fuzzed objects: one of every kind the module offers."""
    window = oe.Window_(oe.iVec2(160, 120))
    window.minFPSForAcceleratedSim = 0
    heightmap = window.create(oe.Heightmap, oe.iVec2(16, 16))
    units = window.create(oe.UnitManager, heightmap)
    events = window.create(oe.EventManager_)
    timers = window.create(oe.TimerManager)
    asset = oe.UnitAsset(oe.Color(200, 30, 30), oe.iVec2(8, 12))
    camera = oe.Camera()
    chrono = oe.Chrono(500)
    delegate = oe.Delegate()
    timer = timers.addTimer(lambda: None, 0.05, True)
    scene = [window, heightmap, units, events, timers, asset, camera, chrono, delegate, timer,
             oe.Color(1, 2, 3), oe.UnitVector(), oe.Texture()]
    for i in range(5):
        scene.append(units.create(oe.Unit, asset, oe.Vec2(2.0 + i, 3.0 + i * 0.5)))
    listener = events.create(oe.EventListener_)
    scene.append(listener)

    # Script hooks that make calls of their own while the engine walks its
    # lists (events reach them when SDL has any: window events, pushed clicks).
    class FuzzListener(oe.EventListener_):
        def handleEvent_(self, window, event):
            # The window system's own events come whenever it sends them: only the fuzzer's
            # (user events, and the clicks and drags the engine makes of its mouse buttons) lead to
            # calls.
            try:
                kind = struct.unpack_from("<I", event)[0]
            except (TypeError, struct.error):
                return False
            if kind < SDL_USEREVENT:
                return False
            fuzzer.fuzz_some(2)
            return fuzzer.rng.random() < 0.5

    scene.append(events.create(FuzzListener))
    if hasattr(oe, "TestManager"):
        plain = oe.TestManager()
        scene += [plain, plain.create(oe.TestManagedElement)]
    # An animated asset from a small SLP sheet of our own, and a unit using it.
    try:
        sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
        import slp_writer
        frames = []
        for direction in range(5):
            for frame in range(3):
                grid = [[10 + direction * 8 + frame] * 4 for _ in range(6)]
                frames.append(slp_writer.frame_from_grid(grid, hotspot=(2, 6)))
        path = os.path.join(folder, "walk.slp")
        slp_writer.write_slp(path, frames)
        animated = oe.AnimatedUnitAsset([path, path], [0.3, 0.5], [0.0, 0.2])
        scene.append(animated)
        scene.append(units.create(oe.Unit, animated, oe.Vec2(6.0, 6.0)))
    except Exception as error:
        fuzzer.log_call("scene: animated asset failed: %r" % (error,))

    # Classes that other parts of the engine add, each built when present.
    optional = [
        ("HeightmapCamera", lambda: oe.HeightmapCamera(heightmap)),
        ("HeightmapSelector", lambda: window.create(oe.HeightmapSelector, heightmap)),
        ("UnitSelector", lambda: window.create(oe.UnitSelector, units)),
        ("UIManager_", lambda: window.create(oe.UIManager_)),
    ]
    ui = None
    for name, make in optional:
        if hasattr(oe, name):
            try:
                made = make()
                scene.append(made)
                if name == "UIManager_":
                    ui = made
            except Exception as error:
                fuzzer.log_call("scene: %s failed: %r" % (name, error))
    if ui is not None:
        # A script element: its buildFrame runs inside the UI frame, where
        # the image functions and the markdown renderer draw for real.
        class FuzzElement(oe.UIElement):
            def buildFrame(self):
                names = [n for n in ("image", "image_button", "image_button_fixed_ratio") if hasattr(oe, n)]
                if names and fuzzer.rng.random() < 0.7:
                    name = fuzzer.rng.choice(names)
                    func = getattr(oe, name)
                    args = fuzzer.args_for(func, name, False)
                    if not fuzzer.avoid(oe, name, args):
                        fuzzer.call("oe.%s" % name, func, args)
                manager = self.manager
                if fuzzer.rng.random() < 0.3 and hasattr(manager, "markdown"):
                    text = fuzzer.rng.choice(STRINGS + ["# T\n**b** *i* ***bi*** [l](x) `c`\n- a\n  - b\n___\n"])
                    fuzzer.call("UIManager_.markdown", manager.markdown, [text])
                fuzzer.fuzz_some(2)

        try:
            scene.append(ui.create(FuzzElement))
        except Exception as error:
            fuzzer.log_call("scene: FuzzElement failed: %r" % (error,))
        for name, args in [("UIElement", ()), ("InGameText", ()), ("DebugFPS", ()), ("Plot", ("fuzz plot",))]:
            if hasattr(oe, name):
                try:
                    scene.append(ui.create(getattr(oe, name), *args))
                except Exception as error:
                    fuzzer.log_call("scene: %s failed: %r" % (name, error))
    for obj in scene:
        fuzzer.add(obj)
    return window


def main(argv=None):
    parser = argparse.ArgumentParser(
        description=__doc__.split("\n\n    api_fuzz.py")[0], formatter_class=argparse.RawDescriptionHelpFormatter,
        epilog="environment:\n  ORVO_API_FUZZ_SKIP=name,...  members never called, for narrowing a fault down\n\n"
               "The exit status is 0 when every call was made. The engine module (orvoengine) must be importable: tools/run_script.sh tools/api_fuzz.py ... sets "
               "that up.")
    parser.add_argument("--seed", type=int, required=True, help="the seed of the random calls")
    parser.add_argument("--calls", type=int, default=3000, help="calls to make (default 3000)")
    parser.add_argument("--log", default=None, help="file to write each call to, before it is made")
    parser.add_argument("--per-hook", type=int, default=12, help="calls made at each hook (default 12)")
    opts = parser.parse_args(argv)
    global oe, SDL
    import orvoengine as oe
    SDL = ctypes.CDLL("libSDL2-2.0.so.0")
    SDL.SDL_GetWindowID.argtypes = [ctypes.c_void_p]
    SDL.SDL_GetWindowID.restype = ctypes.c_uint32
    SDL.SDL_PushEvent.argtypes = [ctypes.c_void_p]

    import tempfile
    faulthandler.enable()
    tmp = tempfile.mkdtemp(prefix="orvo_api_fuzz_")
    os.chdir(tmp)  # anything written by a call lands here
    fuzzer = Fuzzer(opts.seed, opts.calls, opts.log, tmp)
    fuzzer.log_call("seed %d, %d calls" % (opts.seed, opts.calls))
    context = oe.Context()
    # The Context seeded the engine's C random generator (units' first
    # orientations and sprites) with the time.
    ctypes.CDLL(None).srand(ctypes.c_uint(opts.seed & 0xFFFFFFFF))
    windows = 0
    while fuzzer.calls_left > 0 and windows < 50:
        windows += 1
        fuzzer.pool.clear()
        try:
            window = build_scene(fuzzer, tmp)
        except Exception as error:
            fuzzer.log_call("scene failed: %r" % (error,))
            break
        # The driver: its own timer manager, kept out of the fuzzed pool, with
        # a timer at every simulation step and one at every frame.
        driver = window.create(oe.TimerManager)
        def hook():
            try:
                fuzzer.fuzz_some(opts.per_hook)
            except Budget:
                window.close()

        def frame_hook():
            fuzzer.push_events(window)
            hook()

        step_timer = driver.addTimer(hook, 0.0, True)
        frame_timer = driver.addAbsoluteTimer(frame_hook, 0.0, True)
        for obj in (driver, step_timer, frame_timer):
            fuzzer.driver_ids.add(id(obj))
        try:
            window.run()
        except Budget:
            pass
        except Exception as error:
            fuzzer.log_call("run ended by %s: %s" % (type(error).__name__, str(error)[:200]))
        fuzzer.pool.clear()
        del window, driver, step_timer, frame_timer, hook, frame_hook
        fuzzer.driver_ids.clear()
    fuzzer.log_call("done: %d calls, %d Python errors, %d windows" % (fuzzer.calls_made, fuzzer.errors, windows))
    import shutil
    gc.collect()
    del context
    gc.collect()
    os.chdir("/")
    shutil.rmtree(tmp, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
