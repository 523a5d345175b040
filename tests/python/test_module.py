"""The module entry: interpreter version check, what importing does and does
not do, and the registered classes."""
import ctypes
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import orvoengine as oe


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
            out = subprocess.run(
                [interpreter, "-c", script], cwd=folder, capture_output=True, text=True, timeout=60
            ).stdout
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
        out = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=60)
        self.assertEqual(out.stdout.strip(), "0", out.stderr)

    def test_registered_classes(self):
        expected = [
            "Vec2", "Vec3", "Vec4", "iVec2", "iVec3", "iVec4", "uVec2", "uVec3", "uVec4",
            "ManagedElement", "Manager", "TestManagedElement", "TestManager", "Camera", "Component",
            "Context", "Window_", "Texture",
        ]
        for name in expected:
            with self.subTest(name=name):
                self.assertIsInstance(getattr(oe, name), type)
        self.assertTrue(issubclass(oe.Window_, oe.Manager))
        self.assertTrue(issubclass(oe.Component, oe.ManagedElement))


if __name__ == "__main__":
    unittest.main()
