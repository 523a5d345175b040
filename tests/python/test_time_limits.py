"""Every test of the build this test runs in has its time limit from the one place that sets them
(cmake/OrvoTests.cmake): the hang guard ORVO_HANG_SECONDS in its environment (or its launcher's, for the
GoogleTest tests, each of which is an entry of its own) and ctest's TIMEOUT a quarter later; the limits of
child processes (testkit.limits) come from the test's own."""
import json
import os
import re
import subprocess
import unittest

from testkit import limits

BUILD = os.environ.get("ORVO_TEST_BUILD_DIR")


@unittest.skipUnless(BUILD, "needs the build folder (ORVO_TEST_BUILD_DIR, set by ctest)")
class TimeLimitTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # (ctest is no program of the engine: the sanitizer build's preloaded runtimes are not for it.)
        env = {name: value for name, value in os.environ.items() if name != "LD_PRELOAD"}
        listing = subprocess.run(["ctest", "--test-dir", BUILD, "--show-only=json-v1"], capture_output=True,
                                 text=True, env=env, timeout=limits.CHILD_SECONDS, check=True)
        cls.tests = json.loads(listing.stdout)["tests"]

    def test_every_test_has_a_hang_guard_and_a_timeout_a_quarter_later(self):
        names = [t["name"] for t in self.tests]
        self.assertIn("py_test_time_limits", names)
        self.assertGreater(sum(name.startswith(("cpp.", "cpp_gl.")) for name in names), 100,
                           "the GoogleTest tests are not listed one by one")
        for test in self.tests:
            with self.subTest(test=test["name"]):
                properties = {p["name"]: p["value"] for p in test.get("properties", [])}
                settings = list(properties.get("ENVIRONMENT", [])) + list(test.get("command", []))
                hang = [int(m.group(1)) for s in settings for m in [re.fullmatch(r"ORVO_HANG_SECONDS=(\d+)", s)] if m]
                self.assertEqual(len(hang), 1, settings)
                self.assertEqual(properties.get("TIMEOUT"), hang[0] + hang[0] // 4)

    def test_this_test_and_its_children_count_from_its_own_limit(self):
        own = next(t for t in self.tests if t["name"] == "py_test_time_limits")
        environment = {p["name"]: p["value"] for p in own["properties"]}["ENVIRONMENT"]
        self.assertIn("ORVO_HANG_SECONDS=%d" % limits.HANG_SECONDS, environment)
        self.assertEqual(limits.CHILD_SECONDS, limits.HANG_SECONDS * 3 // 4)


if __name__ == "__main__":
    unittest.main()
