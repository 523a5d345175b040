"""The module entry: interpreter version check, what importing does and does
not do, and the registered classes."""
import ctypes
import os
import shutil
import sys
import tempfile
import unittest

import orvoengine as oe
from testkit.children import run_script


def python311():
    for candidate in ("/usr/bin/python3.11", shutil.which("python3.11")):
        if candidate and os.path.exists(candidate):
            return candidate
    return None


class VersionCheckTest(unittest.TestCase):
    def test_other_interpreter_refuses_the_module(self):
        interpreter = python311()
        if interpreter is None:
            self.skipTest("no Python 3.11 on this machine")
        with tempfile.TemporaryDirectory() as folder:
            shutil.copy(oe.__file__, os.path.join(folder, "orvoengine.so"))
            script = (
                "import sys\n"
                "try:\n"
                "    import orvoengine\n"
                "except ImportError as e:\n"
                "    print('IMPORTERROR:' + str(e))\n"
                "    print('VERSION:' + sys.version)\n"
            )
            out = run_script(script, cwd=folder, python=interpreter).stdout
        self.assertIn("IMPORTERROR:", out)
        message = out.split("IMPORTERROR:")[1].split("\nVERSION:")[0]
        version = out.split("VERSION:")[1].strip()
        self.assertTrue(version.startswith("3.11"))
        self.assertEqual(
            message,
            "Python version mismatch: module was compiled for Python 3.10, but the interpreter version is "
            "incompatible: " + version + ".",
        )

    def test_this_interpreter_is_310(self):
        self.assertTrue(sys.version.startswith("3.10") and not sys.version[4].isdigit())


class ImportTest(unittest.TestCase):
    def test_import_starts_no_sdl_subsystem(self):
        script = (
            "import ctypes, orvoengine\n"
            "sdl = ctypes.CDLL('libSDL2-2.0.so.0')\n"
            "print(sdl.SDL_WasInit(0))\n"
        )
        out = run_script(script)
        self.assertEqual(out.stdout.strip(), "0", out.stderr)

    def test_registration_order(self):
        # The module's namespace keeps the order in which the body registered
        # its functions, classes and constants.
        events = ["EVENT_CLICK", "EVENT_LONG_CLICK_BEGIN", "EVENT_LONG_CLICK_MOTION", "EVENT_LONG_CLICK_END",
                  "EVENT_DRAG_BEGIN", "EVENT_DRAG_MOTION", "EVENT_DRAG_END"]
        expected = [
            "length", "length2", "distance", "distance2", "dot", "orientedAngle",
            "Vec2", "Vec3", "Vec4", "iVec2", "iVec3", "iVec4", "uVec2", "uVec3", "uVec4",
            "ManagedElement", "Manager", "TestManagedElement", "TestManager", "Camera", "Component",
            "Context", "Window_", "Clock", "Chrono", "Color", "Delegate", "Timer", "TimerManager",
            "SDL_Event", "EventListener_", "EventManager_", *events,
            "Heightmap", "HeightmapCamera", "HeightmapSelector", "Unit", "UnitVector", "UnitAsset",
            "AnimatedUnitAsset", "UnitManager", "UnitSelector",
            "UIElement", "Plot", "InGameText", "DebugFPS", "UIManager_",
            "image", "image_button", "image_button_fixed_ratio",
            "Texture",
        ]
        names = [name for name in vars(oe) if not name.startswith("__")]
        self.assertEqual(names, expected)
        values = [getattr(oe, name) for name in events]
        self.assertEqual(len(set(values)), 7)
        self.assertEqual(values, sorted(values), "reserved one after the other, in this order")

    def test_python_bases(self):
        cases = [
            (oe.Window_, [oe.Manager]),
            (oe.EventManager_, [oe.Component, oe.Manager]),
            (oe.UnitManager, [oe.Component, oe.Manager]),
            (oe.EventListener_, [oe.ManagedElement]),
            (oe.Unit, [oe.ManagedElement]),
            (oe.Component, [oe.ManagedElement]),
            (oe.Heightmap, [oe.Component]),
            (oe.HeightmapCamera, [oe.Camera]),
            (oe.HeightmapSelector, [oe.Component]),
            (oe.TimerManager, [oe.Component]),
            (oe.AnimatedUnitAsset, [oe.UnitAsset]),
        ]
        for cls, bases in cases:
            with self.subTest(cls=cls.__name__):
                for base in bases:
                    self.assertTrue(issubclass(cls, base))
        self.assertFalse(issubclass(oe.Window_, oe.Component))


if __name__ == "__main__":
    unittest.main()
