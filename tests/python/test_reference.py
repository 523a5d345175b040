"""docs/reference.md is what tools/make_reference.py writes from the module as built: this test fails when
the committed file is stale (a docstring or a member changed without the reference being written again).
The tool names the difference, and refuses a module it cannot describe."""
import os
import re
import tempfile
import types
import unittest

import make_reference
import orvoengine as oe
from testkit import children

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TOOL = os.path.join(ROOT, "tools", "make_reference.py")
COMMITTED = os.path.join(ROOT, "docs", "reference.md")


def run_tool(*args):
    return children.run_python([TOOL, *args])


class ReferenceTest(unittest.TestCase):
    def test_the_committed_reference_is_up_to_date(self):
        result = run_tool("--check")
        self.assertEqual(result.returncode, 0, "docs/reference.md is stale; run tools/run_script.sh "
                                               "tools/make_reference.py\n" + result.stderr[-4000:])
        self.assertEqual(result.stdout, "")

    def test_a_stale_reference_is_refused_naming_the_difference(self):
        with open(COMMITTED, encoding="utf-8") as f:
            text = f.read()
        line = "- `close() -> None` — Ends the main loop after the frame in progress."
        self.assertIn(line, text)
        with tempfile.TemporaryDirectory() as folder:
            stale = os.path.join(folder, "reference.md")
            with open(stale, "w", encoding="utf-8") as f:
                f.write(text.replace(line, "- `close() -> None` — Closes."))
            result = run_tool("--check", "--output", stale)
            self.assertEqual(result.returncode, 1)
            self.assertIn("%s is stale" % stale, result.stderr)
            self.assertIn("-- `close() -> None` — Closes.", result.stderr)
            self.assertIn("+" + line, result.stderr)
            with open(stale, encoding="utf-8") as f:
                self.assertNotIn(line, f.read(), "--check wrote the file")

            missing = run_tool("--check", "--output", os.path.join(folder, "none.md"))
            self.assertEqual(missing.returncode, 1)
            self.assertIn("none.md is stale: it cannot be read", missing.stderr)

    def test_written_into_a_new_folder_then_checked(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "new", "reference.md")
            written = run_tool("--output", path)
            self.assertEqual(written.returncode, 0, written.stderr)
            self.assertEqual(written.stdout, path + "\n")
            self.assertEqual(run_tool("--check", "--output", path).returncode, 0)

    def test_every_class_and_function_is_there_with_python_names(self):
        text = make_reference.reference(oe)
        for name, value in vars(oe).items():
            if name.startswith("__"):
                continue
            with self.subTest(name=name):
                if isinstance(value, type):
                    self.assertIn("\n### %s\n" % name, text)
                elif callable(value):
                    self.assertIn("- `%s(" % name, text)
                else:
                    self.assertIn("- `%s` — " % name, text)
        # No C++ name (a scope or a template), no module prefix, no address.
        for shown in (r"::", r"\w<", r"orvoengine\.(?!Name\))", r"0x[0-9a-f]"):
            lines = [line for line in text.splitlines() if re.search(shown, line)]
            self.assertEqual(lines, [], "the reference shows %r" % shown)
        # The module functions registered before the vector classes show them by their Python names.
        self.assertIn("- `length(arg0: Vec2) -> float`", text)
        self.assertIn("- `orientedAngle(arg0: Vec3, arg1: Vec3, arg2: Vec3) -> float`", text)
        # Subsystems in order, each holding its members in registration order.
        titles = ["## Values", "## Core", "## Terrain", "## Units", "## User interface"]
        self.assertEqual(sorted(titles, key=text.index), titles)
        self.assertLess(text.index("### Unit\n"), text.index("### UnitVector\n"))
        self.assertLess(text.index("### UnitVector\n"), text.index("### UnitAsset\n"))

    def test_a_module_it_cannot_describe_is_refused(self):
        class Extra:
            """A class of no subsystem."""

        unplaced = types.SimpleNamespace(**vars(oe), Extra=Extra)
        with self.assertRaisesRegex(make_reference.Unfit, r"belong to no subsystem .*: Extra$"):
            make_reference.reference(unplaced)

        def addressed():
            pass
        addressed.__doc__ = "addressed(arg0: Color = <orvoengine.Color object at 0x7f0012345678>) -> None\n\nA text."
        members = dict(vars(oe))
        members["image"] = addressed
        with self.assertRaisesRegex(make_reference.Unfit, r"^image: the signature shows an object's address"):
            make_reference.reference(types.SimpleNamespace(**members))


if __name__ == "__main__":
    unittest.main()
