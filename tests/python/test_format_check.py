"""The format check (tests/check_format.py, the `format` test) fails on a C++ file of src/, tests/cpp/,
tests/fuzz/ or bench/ that is not laid out as .clang-format says, naming it, and passes on laid-out ones."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from testkit.limits import CHILD_SECONDS

ROOT = os.environ["ORVO_SOURCE_PATH"]
CHECK = os.path.join(ROOT, "tests", "check_format.py")

LAID_OUT = "int twice(int x) {\n    return 2 * x;\n}\n"
NOT_LAID_OUT = "int twice( int x ){ return 2*x; }\n"


@unittest.skipUnless(shutil.which("clang-format"), "clang-format is needed (tools/setup.sh installs it)")
class FormatCheckTest(unittest.TestCase):
    def check(self, files):
        """Runs the check over a tree of the repository's .clang-format and `files` ({path: text})."""
        with tempfile.TemporaryDirectory() as tree:
            shutil.copy(os.path.join(ROOT, ".clang-format"), tree)
            for name, text in files.items():
                os.makedirs(os.path.join(tree, os.path.dirname(name)), exist_ok=True)
                with open(os.path.join(tree, name), "w") as f:
                    f.write(text)
            return subprocess.run([sys.executable, CHECK, tree], capture_output=True, text=True,
                                  timeout=CHILD_SECONDS)

    def test_files_not_laid_out_fail_the_check_by_name(self):
        for name in ["src/base/A.cpp", "src/ui/B.h", "tests/cpp/test_c.cpp", "tests/fuzz/fuzz_d.cpp",
                     "bench/e_bench.cpp"]:
            with self.subTest(name=name):
                result = self.check({"src/base/Fine.cpp": LAID_OUT, name: NOT_LAID_OUT})
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                self.assertIn("1 of 2 files differ", result.stderr)
                self.assertIn("\n  " + name, result.stderr)
                self.assertNotIn("Fine.cpp", result.stderr.split("files differ")[1])

    def test_laid_out_files_and_files_elsewhere_pass(self):
        result = self.check({"src/base/Fine.cpp": LAID_OUT, "tests/cpp/support/Fine.h": LAID_OUT,
                             "examples/elsewhere.cpp": NOT_LAID_OUT, "src/notes.txt": NOT_LAID_OUT})
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn("2 files laid out", result.stdout)


if __name__ == "__main__":
    unittest.main()
