"""The set-up and test scripts with fakes of the programs they drive: tools/setup.sh sets the system up once
and, given a stamp, only checks cheaply after that (installing on a fresh machine all the same), and
tools/run_tests.sh splits the cores between its two passes and hands its ctest options to both."""
import os
import shutil
import stat
import subprocess
import tempfile
import unittest

from testkit.limits import CHILD_SECONDS

ROOT = os.environ.get("ORVO_SOURCE_PATH") or os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__))))
DPKG_STATUS = "/var/lib/dpkg/status"


class FakeTools:
    """A folder of fake programs put first on the PATH; each logs its arguments (and the environment
    variables named in `logged`) as a line of `log`."""

    def __init__(self, folder, logged=()):
        self.bin = os.path.join(folder, "bin")
        self.log = os.path.join(folder, "log")
        self.logged = logged
        os.mkdir(self.bin)
        open(self.log, "w").close()

    def add(self, name, body="exit 0", folder=None):
        path = os.path.join(folder or self.bin, name)
        names = "".join(" %s=${%s:-}" % (v, v) for v in self.logged)
        with open(path, "w") as f:
            f.write('#!/bin/sh\necho "%s$*%s" >>%s\n%s\n' % (name + " ", names and " |" + names, self.log, body))
        os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)

    def calls(self, name):
        with open(self.log) as f:
            return [line.split(" ", 1)[1].rstrip("\n") for line in f if line.startswith(name + " ")]

    def env(self, **extra):
        env = {"PATH": self.bin + os.pathsep + os.environ["PATH"], "HOME": os.environ.get("HOME", "/")}
        env.update(extra)
        return env


def run(command, env):
    return subprocess.run(command, env=env, capture_output=True, text=True, timeout=CHILD_SECONDS)


@unittest.skipUnless(os.path.exists(DPKG_STATUS), "setup.sh checks packages with dpkg")
class SetupStampTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)
        self.fakes = FakeTools(self.tmp.name)
        self.stamp = os.path.join(self.tmp.name, "build", "orvo-setup.stamp")
        self.missing = set()

    def setup_sh(self, *args):
        # dpkg-query reports every package installed but those of self.missing; sudo runs its command.
        missing = " ".join(sorted(self.missing)) or "-"
        self.fakes.add("dpkg-query", 'for p in %s; do [ "$p" = "$3" ] && exit 1; done\nprintf "install ok installed"'
                       % missing)
        self.fakes.add("sudo", 'exec "$@"')
        return run([os.path.join(ROOT, "tools", "setup.sh"), *args], self.fakes.env())

    def test_a_stamp_spares_the_check_until_the_list_or_the_packages_change(self):
        first = self.setup_sh("--stamp", self.stamp)
        self.assertEqual(first.returncode, 0, first.stderr)
        self.assertIn("all system packages present", first.stdout)
        checked = len(self.fakes.calls("dpkg-query"))
        self.assertGreater(checked, 10)
        with open(self.stamp) as f:
            self.assertRegex(f.read(), "^[0-9a-f]{64}\n$")

        again = self.setup_sh("--stamp", self.stamp)
        self.assertEqual((again.returncode, again.stdout), (0, ""), again.stderr)
        self.assertEqual(len(self.fakes.calls("dpkg-query")), checked, "a valid stamp checked the packages again")

        # A package installed or removed since (dpkg's status file is newer than the stamp), another package
        # list (another hash), no stamp: each is checked again.
        for change in ("packages", "list", "none"):
            with self.subTest(change=change):
                if change == "packages":
                    os.utime(self.stamp, (0, 0))
                elif change == "list":
                    with open(self.stamp, "w") as f:
                        f.write("0" * 64 + "\n")
                else:
                    os.remove(self.stamp)
                before = len(self.fakes.calls("dpkg-query"))
                result = self.setup_sh("--stamp", self.stamp)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(len(self.fakes.calls("dpkg-query")), before + checked)
                self.assertEqual(self.setup_sh("--stamp", self.stamp).stdout, "")

    def test_without_a_stamp_it_always_checks(self):
        for _ in range(2):
            self.assertEqual(self.setup_sh().returncode, 0)
        self.assertGreater(len(self.fakes.calls("dpkg-query")), 20)
        self.assertFalse(os.path.exists(self.stamp))

    def test_what_is_missing_is_installed_and_a_failed_install_writes_no_stamp(self):
        self.missing = {"xdotool", "clang-format"}
        self.fakes.add("apt-get")
        result = self.setup_sh("--stamp", self.stamp)
        self.assertEqual(result.returncode, 0, result.stderr)
        installs = [c for c in self.fakes.calls("apt-get") if c.split()[0] == "install"]
        self.assertEqual(len(installs), 1, self.fakes.calls("apt-get"))
        self.assertEqual(sorted(installs[0].split()[4:]), ["clang-format", "xdotool"])
        self.assertTrue(os.path.exists(self.stamp))

        os.remove(self.stamp)
        self.fakes.add("apt-get", "exit 100")
        result = self.setup_sh("--stamp", self.stamp)
        self.assertNotEqual(result.returncode, 0)
        self.assertFalse(os.path.exists(self.stamp))


class TestCommandTest(unittest.TestCase):
    """tools/run_tests.sh in a folder of its own, beside fakes of build.sh and setup.sh, with a fake ctest."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)
        self.fakes = FakeTools(self.tmp.name, logged=("ORVO_BUILD_DIR", "ORVO_BUILD_JOBS"))
        tools = os.path.join(self.tmp.name, "tree", "tools")
        os.makedirs(tools)
        shutil.copy2(os.path.join(ROOT, "tools", "run_tests.sh"), tools)
        self.script = os.path.join(tools, "run_tests.sh")
        for name in ("build.sh", "setup.sh"):
            self.fakes.add(name, folder=tools)
        self.fakes.add("ctest")
        self.fakes.add("nproc", "echo 8")

    def passes(self, *args, **env):
        result = run([self.script, *args], self.fakes.env(**env))
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        ctest = sorted(self.fakes.calls("ctest"))
        builds = sorted(self.fakes.calls("build.sh"))
        return ctest, builds

    def test_the_two_passes_share_the_cores(self):
        cases = [({}, ["-j4", "-j4"], ["4", "4"]), ({"ORVO_TEST_JOBS": "3"}, ["-j1", "-j2"], ["1", "2"]),
                 ({"ORVO_TEST_JOBS": "1"}, ["-j1", "-j1"], ["1", "1"]),
                 ({"ORVO_BUILD_JOBS": "3"}, ["-j4", "-j4"], ["3", "3"])]
        for env, test_jobs, build_jobs in cases:
            with self.subTest(env=env):
                open(self.fakes.log, "w").close()
                ctest, builds = self.passes(**env)
                self.assertEqual(len(ctest), 2, ctest)
                self.assertEqual(sorted(next(a for a in c.split() if a.startswith("-j")) for c in ctest), test_jobs)
                self.assertEqual(sorted(b.rsplit("ORVO_BUILD_JOBS=", 1)[1] for b in builds), build_jobs)
                self.assertTrue(any("build-asan" in c for c in ctest) and any("build-asan" not in c for c in ctest))

    def test_without_the_sanitizer_pass_one_run_has_every_core(self):
        ctest, builds = self.passes(ORVO_SKIP_SANITIZERS="1")
        self.assertEqual(len(ctest), 1, ctest)
        self.assertIn("-j8", ctest[0].split())
        self.assertEqual(len(builds), 1)
        self.assertIn("ORVO_BUILD_JOBS=8", builds[0])
        self.assertNotIn("ORVO_SANITIZE", builds[0])

    def test_ctest_options_reach_both_runs_and_unknown_ones_are_refused(self):
        ctest, _ = self.passes("-R", "py_test_units", "-E", "slow", "--stop-on-failure")
        for call in ctest:
            self.assertIn("-R py_test_units -E slow --stop-on-failure", call)
        for args, env in [(["-j3"], {}), (["-R"], {}), (["--bogus"], {}), ([], {"ORVO_SKIP_SANITIZERS": "yes"}),
                          ([], {"ORVO_TEST_JOBS": "0"})]:
            with self.subTest(args=args, env=env):
                open(self.fakes.log, "w").close()
                result = run([self.script, *args], self.fakes.env(**env))
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn("usage: run_tests.sh", result.stderr)
                with open(self.fakes.log) as f:
                    self.assertEqual(f.read(), "", "work was started before refusing")


if __name__ == "__main__":
    unittest.main()
