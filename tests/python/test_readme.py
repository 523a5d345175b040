"""The README's scripts run as written, and the example game it points to ends
by itself after a step limit: each in its own interpreter, in a temporary
folder, on the test display."""
import os
import re
import tempfile
import unittest

from testkit import children

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def readme_scripts():
    with open(os.path.join(ROOT, "README.md"), encoding="utf-8") as f:
        text = f.read()
    return re.findall(r"^```python\n(.*?)^```", text, flags=re.S | re.M)


def run_python(args):
    with tempfile.TemporaryDirectory() as folder:
        return children.run_python(args, env={"ORVO_SOURCE_PATH": ROOT}, cwd=folder)


class ReadmeTest(unittest.TestCase):
    def test_every_python_block_runs(self):
        scripts = readme_scripts()
        self.assertGreaterEqual(len(scripts), 1)
        for number, script in enumerate(scripts, 1):
            with self.subTest(block=number):
                result = run_python(["-c", script])
                self.assertEqual(result.returncode, 0, "block %d failed:\n%s" % (number, result.stderr[-3000:]))

    def test_example_game_ends_after_its_steps(self):
        result = run_python([os.path.join(ROOT, "examples", "game.py"), "--steps", "120"])
        self.assertEqual(result.returncode, 0, result.stderr[-3000:])
        self.assertIn("simulated 1920 ms", result.stdout)
        self.assertIn("step limit reached", result.stdout)


if __name__ == "__main__":
    unittest.main()
