"""The launchers, tools/run_example.sh and tools/run_script.sh, on a machine
without a display: the example's refuses at once to play where nobody would
see it; both run a game on a private display without the tests' hang guard and
end with the game's exit status; a Ctrl-C or a signal sent to the launcher
reaches the game, which ends as it would on a display, and nothing the
launcher or the game made is left behind. The games run with the engine
already built for the tests (ORVO_SKIP_BUILD), each in a temporary folder."""
import contextlib
import json
import os
import signal
import subprocess
import tempfile
import unittest

from testkit.limits import CHILD_SECONDS
from testkit.processes import alive, children, command_name

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
LAUNCHER = os.path.join(ROOT, "tools", "run_example.sh")
SCRIPT_LAUNCHER = os.path.join(ROOT, "tools", "run_script.sh")
BUILD = os.environ.get("ORVO_TEST_BUILD_DIR", os.path.join(ROOT, "build"))


def headless_env(**extra):
    """This process's environment without a display, a step limit or preloaded libraries."""
    env = {name: value for name, value in os.environ.items()
           if name not in ("DISPLAY", "WAYLAND_DISPLAY", "ORVO_EXAMPLE_STEPS", "LD_PRELOAD")}
    env.update(extra)
    return env


def game_env(**extra):
    # A hang guard of one second would stop any of these games: the launcher must not keep it.
    return headless_env(ORVO_SKIP_BUILD="1", ORVO_BUILD_DIR=BUILD, ORVO_HANG_SECONDS="1", **extra)


def launch(args, env, launcher=LAUNCHER, folder=None):
    with tempfile.TemporaryDirectory() as temporary:
        return subprocess.run([launcher, *args], cwd=folder or temporary, env=env, capture_output=True, text=True,
                              timeout=CHILD_SECONDS)


@contextlib.contextmanager
def running_game(test, env, preexec_fn=None):
    """The example's launcher, started in a temporary folder and a process group of its own, once
    the game's loop runs: (the launcher's Popen, the lines of its standard error so far). Stopped
    when the test has not ended it."""
    with tempfile.TemporaryDirectory() as folder:
        launcher = subprocess.Popen([LAUNCHER, "--steps", "1000000"], cwd=folder, env=env, stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, text=True, start_new_session=True,
                                    preexec_fn=preexec_fn)
        try:
            log = []
            for line in launcher.stderr:  # the engine logs "Running" when its loop starts
                log.append(line)
                if "Running" in line:
                    break
            test.assertTrue(log and "Running" in log[-1], "".join(log)[-3000:])
            yield launcher, log
        finally:
            if launcher.poll() is None:
                os.killpg(launcher.pid, signal.SIGKILL)
                launcher.wait()


def default_sigint():
    # A terminal's shell starts a command with SIGINT at its default; a test may have inherited it
    # ignored.
    signal.signal(signal.SIGINT, signal.SIG_DFL)




class RefusalTest(unittest.TestCase):
    def test_without_a_step_limit_it_says_so_and_builds_nothing(self):
        cases = [
            ([], {}),
            (["--steps", "-1"], {}),
            (["--steps=-1"], {}),
            (["--steps", "50", "--steps", "-1"], {}),  # the game takes the last one
            ([], {"ORVO_EXAMPLE_STEPS": "-1"}),
        ]
        with tempfile.TemporaryDirectory() as folder:
            build = os.path.join(folder, "build")
            for args, extra in cases:
                with self.subTest(args=args, env=extra):
                    result = launch(args, headless_env(ORVO_BUILD_DIR=build, **extra))
                    self.assertEqual(result.returncode, 2, result.stderr)
                    self.assertEqual(result.stdout, "")
                    lines = result.stderr.splitlines()
                    self.assertEqual(len(lines), 1, result.stderr)
                    self.assertIn("no display", lines[0])
                    self.assertIn("--steps N", lines[0])
                    self.assertFalse(os.path.exists(build), "the launcher built before refusing")


@unittest.skipIf(os.environ.get("ORVO_SANITIZED"),
                 "the sanitizer build's module needs the sanitizer runtimes preloaded, which the launcher does not do")
class HeadlessGameTest(unittest.TestCase):
    def test_a_game_with_a_step_limit_runs_to_its_end(self):
        for args, extra in [(["--steps", "60"], {}), ([], {"ORVO_EXAMPLE_STEPS": "60"})]:
            with self.subTest(args=args, env=extra):
                result = launch(args, game_env(**extra))
                self.assertEqual(result.returncode, 0, result.stderr[-3000:])
                self.assertIn("simulated 960 ms", result.stdout)
                self.assertIn("step limit reached", result.stdout)
                self.assertNotIn("still running", result.stderr)

    def test_a_failing_game_fails_the_launcher(self):
        result = launch([], game_env(ORVO_EXAMPLE_STEPS="many"))
        self.assertEqual(result.returncode, 1, result.stderr[-3000:])
        self.assertIn("ValueError", result.stderr)

    def test_a_game_stopped_by_a_signal_fails_the_launcher(self):
        with running_game(self, game_env()) as (launcher, _):
            game = subprocess.run(["pgrep", "-P", str(launcher.pid), "-f", "examples/game.py"],
                                  capture_output=True, text=True).stdout.split()
            self.assertEqual(len(game), 1, "the game is not a child of the launcher")
            os.kill(int(game[0]), signal.SIGTERM)
            out, err = launcher.communicate(timeout=CHILD_SECONDS)
        self.assertEqual(launcher.returncode, 128 + signal.SIGTERM, err[-3000:])
        self.assertIn("stopped by signal %d" % signal.SIGTERM, out)


class ScriptLauncherUsageTest(unittest.TestCase):
    def test_wrong_uses_are_refused_before_building(self):
        cases = [
            ([], "usage: run_script.sh SCRIPT"),
            (["--bogus", "x.py"], "unknown option --bogus"),
            (["no_such_game.py"], "no script no_such_game.py"),
        ]
        with tempfile.TemporaryDirectory() as folder:
            build = os.path.join(folder, "build")
            for args, message in cases:
                with self.subTest(args=args):
                    result = launch(args, headless_env(ORVO_BUILD_DIR=build), SCRIPT_LAUNCHER)
                    self.assertEqual(result.returncode, 2, result.stderr)
                    self.assertIn(message, result.stderr)
                    self.assertFalse(os.path.exists(build), "the launcher built before refusing")

    def test_help(self):
        result = launch(["--help"], headless_env(ORVO_BUILD_DIR="/nonexistent"), SCRIPT_LAUNCHER)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(result.stdout.startswith("usage: run_script.sh SCRIPT [ARGS...]"), result.stdout)


SCRIPT = """
import json, os, sys
import orvoengine as oe
import slp_writer                      # tools/ is on the path
context = oe.Context()
window = oe.Window_(oe.iVec2(200, 150))
window.run(5)
print(json.dumps({"argv": sys.argv, "cwd": os.getcwd(), "version": sys.version_info[:2],
                  "source": os.environ["ORVO_SOURCE_PATH"], "display": os.environ.get("DISPLAY"),
                  "simulated": window.simulationTime}))
sys.exit(3)
"""


@unittest.skipIf(os.environ.get("ORVO_SANITIZED"),
                 "the sanitizer build's module needs the sanitizer runtimes preloaded, which the launcher does not do")
class ScriptLauncherTest(unittest.TestCase):
    def test_a_script_runs_with_its_arguments_and_status(self):
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "my_game.py"), "w") as f:
                f.write(SCRIPT)
            result = launch(["my_game.py", "--level", "2"], game_env(), SCRIPT_LAUNCHER, folder)
            self.assertEqual(result.returncode, 3, result.stderr[-3000:])
            seen = json.loads(result.stdout.splitlines()[-1])
            self.assertEqual(seen["argv"], ["my_game.py", "--level", "2"])
            self.assertEqual(os.path.realpath(seen["cwd"]), os.path.realpath(folder))
            self.assertEqual(seen["version"], [3, 10])
            self.assertEqual(seen["source"], ROOT)
            self.assertTrue(seen["display"])  # a private one
            self.assertEqual(seen["simulated"], 5 * 16)
            self.assertNotIn("still running", result.stderr)


@unittest.skipIf(os.environ.get("ORVO_SANITIZED"),
                 "the sanitizer build's module needs the sanitizer runtimes preloaded, which the launcher does not do")
class InterruptedGameTest(unittest.TestCase):
    """The launcher started as from a terminal (a process group of its own, SIGINT at its default);
    the signal comes once the game runs."""

    def interrupt(self, signum, to_group):
        with tempfile.TemporaryDirectory() as temporary:
            with running_game(self, game_env(TMPDIR=temporary), default_sigint) as (launcher, log):
                started = {command_name(pid): pid for pid in children(launcher.pid)}
                self.assertIn("Xvfb", started)
                if to_group:
                    os.killpg(launcher.pid, signum)  # what a terminal's Ctrl-C does
                else:
                    os.kill(launcher.pid, signum)
                out, err = launcher.communicate(timeout=CHILD_SECONDS)
            left = os.listdir(temporary)
        return launcher.returncode, out, "".join(log) + err, started, left

    def test_the_game_gets_the_signal_and_ends_as_a_closed_game(self):
        cases = [
            ("Ctrl-C in a terminal", signal.SIGINT, True),
            ("SIGINT to the launcher", signal.SIGINT, False),
            ("SIGTERM to the launcher", signal.SIGTERM, False),
        ]
        for name, signum, to_group in cases:
            with self.subTest(case=name):
                status, out, err, started, left = self.interrupt(signum, to_group)
                self.assertEqual(status, 128 + signum, err[-3000:])
                # The game ran to its own end, on a display still there.
                self.assertIn("stopped by signal %d" % signum, out)
                self.assertNotIn("X connection", err)
                self.assertNotIn("XIO", err)
                self.assertFalse([n for n, pid in started.items() if alive(pid)], "left running")
                self.assertEqual(left, [], "left in the temporary folder")


if __name__ == "__main__":
    unittest.main()
