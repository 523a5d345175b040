"""The example's launcher, tools/run_example.sh, on a machine without a display:
it refuses at once to play where nobody would see it, runs a game that has a
step limit on a private display without the tests' hang guard, and ends with
the game's exit status. The games run with the engine already built for the
tests (ORVO_SKIP_BUILD), each in a temporary folder."""
import os
import signal
import subprocess
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
LAUNCHER = os.path.join(ROOT, "tools", "run_example.sh")
BUILD = os.environ.get("ORVO_TEST_BUILD_DIR", os.path.join(ROOT, "build"))
TIMEOUT = 240  # seconds for one launch: a guard against hangs, not a speed target


def headless_env(**extra):
    """This process's environment without a display, a step limit or preloaded libraries."""
    env = {name: value for name, value in os.environ.items()
           if name not in ("DISPLAY", "WAYLAND_DISPLAY", "ORVO_EXAMPLE_STEPS", "LD_PRELOAD")}
    env.update(extra)
    return env


def game_env(**extra):
    # A hang guard of one second would stop any of these games: the launcher must not keep it.
    return headless_env(ORVO_SKIP_BUILD="1", ORVO_BUILD_DIR=BUILD, ORVO_HANG_SECONDS="1", **extra)


def launch(args, env):
    with tempfile.TemporaryDirectory() as folder:
        return subprocess.run([LAUNCHER, *args], cwd=folder, env=env, capture_output=True, text=True,
                              timeout=TIMEOUT)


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
        with tempfile.TemporaryDirectory() as folder:
            launcher = subprocess.Popen([LAUNCHER, "--steps", "1000000"], cwd=folder, env=game_env(),
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                        start_new_session=True)
            try:
                log = []
                for line in launcher.stderr:  # the engine logs "Running" when its loop starts
                    log.append(line)
                    if "Running" in line:
                        break
                self.assertTrue(log and "Running" in log[-1], "".join(log)[-3000:])
                game = subprocess.run(["pgrep", "-P", str(launcher.pid), "-f", "examples/game.py"],
                                      capture_output=True, text=True).stdout.split()
                self.assertEqual(len(game), 1, "the game is not a child of the launcher")
                os.kill(int(game[0]), signal.SIGTERM)
                out, err = launcher.communicate(timeout=TIMEOUT)
            finally:
                if launcher.poll() is None:
                    os.killpg(launcher.pid, signal.SIGKILL)
                    launcher.wait()
        self.assertEqual(launcher.returncode, 128 + signal.SIGTERM, err[-3000:])
        self.assertIn("stopped by signal %d" % signal.SIGTERM, out)


if __name__ == "__main__":
    unittest.main()
