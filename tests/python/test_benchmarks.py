"""The benchmarks of bench/, each run once at a small size, so that one that no longer runs is
seen: each must end well and print its lines (their figures are not judged). And the drivers'
report of a benchmark program that fails: its standard error and its exit status."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

from testkit.children import run_python
from testkit.limits import CHILD_SECONDS

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BENCH = os.path.join(ROOT, "bench")
BUILD = os.environ.get("ORVO_TEST_BUILD_DIR", os.path.join(ROOT, "build"))
N = r"-?\d+(?:\.\d+)?"  # a figure as the benchmarks print them


def lines_matching(pattern, text):
    return [line for line in text.splitlines() if re.fullmatch(pattern, line)]


class BenchmarkProgramsTest(unittest.TestCase):
    """Each program on this test's display, with the environment of the tests (in the
    sanitizer build, its runtimes preloaded as for the engine's other programs)."""

    def run_benchmark(self, command):
        with tempfile.TemporaryDirectory() as folder:
            result = subprocess.run(command, cwd=folder, env=dict(os.environ, ORVO_SOURCE_PATH=ROOT),
                                    capture_output=True, text=True, errors="replace", timeout=CHILD_SECONDS)
        self.assertEqual(result.returncode, 0, "%s failed:\n%s\n%s" % (
            " ".join(command), result.stdout[-2000:], result.stderr[-4000:]))
        return result.stdout

    def program(self, name, *arguments):
        return self.run_benchmark([os.path.join(BUILD, name), *arguments])

    def script(self, name, *arguments):
        return self.run_benchmark([sys.executable, os.path.join(BENCH, name), "--build", BUILD, *arguments])

    def test_units(self):
        out = self.program("orvo_bench_units", "--steps", "3", "1000")
        self.assertEqual(len(lines_matching(r"\s+1000(\s+%s){4}" % N, out)), 1, out)
        for pattern in [r"\s+memory: sizeof\(Unit\) \d+ bytes; heap per unit %s bytes once made, %s after a step, "
                        r"a frame update and a projection" % (N, N),
                        r"\s+step includes a visibility rebuild of %s" % N,
                        r"\s+floors: memcpy of 192 bytes %s, walk of the unit list %s \(%s\), "
                        r"bare movement step %s" % (N, N, N, N),
                        r"\s+selector: projection %s; step \+ frame update \+ projection %s" % (N, N)]:
            self.assertEqual(len(lines_matching(pattern, out)), 1, pattern + "\n" + out)
        self.assertRegex(out.splitlines()[-1],
                         r"^units 1000: step\+frame\+projection %s ns, floor %s ns, ratio %s$" % (N, N, N))

    def test_units_summary_has_one_line_per_count_in_order(self):
        out = self.program("orvo_bench_units", "--steps", "1", "30", "20")
        self.assertEqual([line.split(":")[0] for line in out.splitlines()[-2:]], ["units 30", "units 20"], out)

    def test_terrain(self):
        out = self.program("orvo_bench_terrain", "32")
        self.assertEqual(len(lines_matching(r"\s*32x32\s*(\s+%s){6}" % N, out)), 1, out)
        self.assertEqual(len(lines_matching(r"\s*32x32\s+(1x1|16x16)\s*(\s+%s){3}" % N, out)), 2, out)

    def test_slp(self):
        out = self.program("orvo_bench_slp", "4", "16", "1")
        for label in ["decode from memory:", "loadSLP from a file:", "memcpy, warm buffers:", "memcpy, new buffer:"]:
            self.assertEqual(len(lines_matching(r"%s\s+%s ms\s+%s Mpixels/s" % (re.escape(label), N, N), out)), 1,
                             out)
        self.assertIn("decode / warm memcpy:", out)

    def test_ui(self):
        out = self.program("orvo_bench_ui", "2", "3")
        self.assertIn("UI frame of a 1024 x 768 window", out)
        self.assertEqual(len(lines_matching(r"\s+plain text\s+%s us =\s+%s us/KiB" % (N, N), out)), 1, out)
        self.assertEqual(len(lines_matching(r"\s+\d+ points: buildFrame .*", out)), 3, out)

    def test_timers_script(self):
        out = self.script("timers.py", "--count", "200", "--steps", "4")
        self.assertIn("timers added and cancelled: 200 over 4 steps", out)
        self.assertRegex(out, r"growth per timer: %s bytes" % N)

    def test_unit_assets_script(self):
        out = self.script("unit_assets.py", "--count", "2")
        self.assertIn("2 animated assets, each of two layers (8 and 4 frames of 40 x 60 pixels)", out)
        for label in ["load, wall time:", "load, process CPU time:"]:
            self.assertEqual(len(lines_matching(r"%s\s+first\s+%s ms, others\s+%s ms each, all\s+%s ms"
                                                % (re.escape(label), N, N, N), out)), 1, out)
        for label in ["malloc in use", "resident memory"]:
            self.assertEqual(len(lines_matching(r"%s: %s MB before, %s MB after: %s MB for the assets"
                                                % (label, N, N, N), out)), 1, out)

    def test_vectors_script(self):
        out = self.script("vectors.py", "--repeat", "1", "--number", "20", "--engine")
        for label in ["Vec3 a + b", "Vec2 length", "Unit.position read", "Camera.screenToWorldPos(iVec2)"]:
            self.assertEqual(len(lines_matching(r"%s\s+%s\s+%s.*" % (re.escape(label), N, N), out)), 1, out)


    @unittest.skipIf(os.environ.get("ORVO_SANITIZED") == "1", "valgrind does not run the sanitizers' programs")
    @unittest.skipUnless(shutil.which("valgrind") and shutil.which("callgrind_annotate"), "needs valgrind")
    def test_callgrind_units_script(self):
        out = self.script("callgrind_units.py", "--units", "100", "--steps", "2")
        for label in ["step", "frame update", "projection", "step+frame+projection", "floor: bare movement step"]:
            self.assertEqual(len(lines_matching(r"%s\s+\d+" % re.escape(label), out)), 1, out)

    @unittest.skipIf(os.environ.get("ORVO_SANITIZED") == "1", "valgrind does not run the sanitizers' programs")
    @unittest.skipUnless(shutil.which("valgrind") and shutil.which("callgrind_annotate"), "needs valgrind")
    def test_callgrind_units_script_with_the_cache_simulation(self):
        # Whatever this machine's last-level cache (callgrind takes only a
        # power-of-two number of sets).
        out = self.script("callgrind_units.py", "--units", "100", "--steps", "2", "--cache-sim")
        self.assertIn("LL misses", out)
        for label in ["step", "frame update", "projection", "step+frame+projection", "floor: bare movement step"]:
            self.assertEqual(len(lines_matching(r"%s\s+\d+\s+%s" % (re.escape(label), N), out)), 1, out)


class DriverTest(unittest.TestCase):
    """bench/driver.py: what it passes to the program it runs and what it says when that fails."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)

    def fake_program(self, body):
        """A build folder holding a program "orvo_bench_fake" made of `body` (a shell script)."""
        path = os.path.join(self.tmp.name, "orvo_bench_fake")
        with open(path, "w") as f:
            f.write("#!/bin/sh\n" + body)
        os.chmod(path, 0o755)
        return self.tmp.name

    def drive(self, arguments, display=False, keep_preload=False):
        code = ("import sys; sys.path.insert(0, %r); import driver; "
                "sys.exit(driver.run_benchmark('orvo_bench_fake', sys.argv[1:], display=%r))" % (BENCH, display))
        # The sanitizer build's preloaded runtimes are for the engine's programs, not for a shell or Xvfb.
        return run_python(["-c", code, *arguments], env=None if keep_preload else {"LD_PRELOAD": None})

    def test_failures_show_the_programs_standard_error_and_status(self):
        cases = [
            ("exit 3", False, 3, "exit status 3"),
            ("kill -ABRT $$", False, None, "killed by SIGABRT"),
            # On a display, the status is the one tools/with_display.sh passes on: 128 + the signal.
            ("kill -ABRT $$", True, 128 + 6, "exit status 134 (128 + SIGABRT)"),
        ]
        for ending, display, status, words in cases:
            with self.subTest(ending=ending, display=display):
                folder = self.fake_program('echo "printed before: $*"\necho "the reason it stopped" >&2\n' + ending)
                result = self.drive([folder, "--no-build", "7", "8"], display=display)
                self.assertNotEqual(result.returncode, 0)
                if status is not None:
                    self.assertEqual(result.returncode, status)
                self.assertIn("printed before: 7 8", result.stdout)
                self.assertIn("the reason it stopped", result.stderr)
                self.assertIn("orvo_bench_fake 7 8 failed: " + words, result.stderr)

    def test_a_program_that_ends_well_keeps_its_standard_error_to_itself(self):
        folder = self.fake_program('echo "figures $*"\necho "log line" >&2\n')
        result = self.drive([folder, "--no-build", "--steps", "2"])
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, "figures --steps 2\n", ""))

    def test_a_build_that_fails_is_reported(self):
        folder = self.fake_program("exit 0\n")  # a folder that cmake cannot build in
        result = self.drive([folder])
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("building orvo_bench_fake in %s failed: exit status" % folder, result.stderr)

    def test_a_real_benchmark_through_its_driver(self):
        result = run_python([os.path.join(BENCH, "slp.py"), BUILD, "--no-build", "4", "16", "1"])
        self.assertEqual(result.returncode, 0, result.stderr[-4000:])
        self.assertIn("SLP file: 4 frames of 16 x 16", result.stdout)


if __name__ == "__main__":
    unittest.main()
