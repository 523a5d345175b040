"""tools/with_display.sh, which gives every test and a headless game a private Xvfb display: it
passes the command's exit status on, runs the command in a session of its own with SIGINT at its
default and hands it the signals sent to the script, keeps Xvfb out of the command's session,
waits for a slow Xvfb as a hang guard only, starts it again when it ends without a display, and
leaves nothing in the temporary folder on any way out. A stand-in "Xvfb" first on the PATH plays
the server's failures."""
import os
import shutil
import signal
import subprocess
import tempfile
import textwrap
import time
import unittest

from testkit.limits import CHILD_SECONDS
from testkit.processes import alive, children, command_name

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
WITH_DISPLAY = os.path.join(ROOT, "tools", "with_display.sh")
REAL_XVFB = shutil.which("Xvfb")

# What the command reports: its session and process group, the script's, and whether it ignores SIGINT.
REPORT = textwrap.dedent("""
    import os
    ignored = int([l for l in open("/proc/self/status") if l.startswith("SigIgn")][0].split()[1], 16)
    print(os.getsid(0), os.getpgid(0), os.getsid(os.getppid()), bool(ignored & (1 << (2 - 1))), os.environ["DISPLAY"])
""")


def stand_in(folder, body):
    """A folder holding an executable "Xvfb" made of `body` (a shell script)."""
    path = os.path.join(folder, "Xvfb")
    with open(path, "w") as f:
        f.write("#!/bin/sh\n" + body)
    os.chmod(path, 0o755)
    return folder


class WithDisplayTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.temporary = os.path.join(self.tmp.name, "tmp")  # the script's TMPDIR
        os.mkdir(self.temporary)

    def tearDown(self):
        self.tmp.cleanup()

    def env(self, path_first=None, **extra):
        # (The sanitizer build's runtimes, preloaded into this interpreter, are not for Xvfb.)
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "ORVO_XVFB_SECONDS", "LD_PRELOAD")}
        env.update(TMPDIR=self.temporary, ORVO_HANG_SECONDS="0", **extra)
        if path_first:
            env["PATH"] = path_first + os.pathsep + env["PATH"]
        return env

    def start(self, command):
        """The script started in a process group of its own, its standard error going to a file
        (`self.stderr_path`), so that nothing waits on a full pipe."""
        self.stderr_path = os.path.join(self.tmp.name, "stderr")
        with open(self.stderr_path, "w") as err:
            return subprocess.Popen([WITH_DISPLAY, *command], env=self.env(), stdout=subprocess.PIPE, stderr=err,
                                    text=True, start_new_session=True)

    def stderr(self):
        with open(self.stderr_path) as f:
            return f.read()

    def run_script(self, command, env=None):
        result = subprocess.run([WITH_DISPLAY, *command], env=env or self.env(), capture_output=True, text=True,
                                timeout=CHILD_SECONDS)
        self.assertEqual(os.listdir(self.temporary), [], "the script left files behind")
        return result

    def test_exit_status(self):
        cases = [("exit 0", 0), ("exit 3", 3), ("kill -TERM $$", 128 + signal.SIGTERM)]
        for command, status in cases:
            with self.subTest(command=command):
                self.assertEqual(self.run_script(["sh", "-c", command]).returncode, status)

    def test_the_command_runs_in_a_session_of_its_own_with_sigint_at_its_default(self):
        # Started from a shell script, a background command would ignore SIGINT.
        result = self.run_script(["python3", "-c", REPORT])
        self.assertEqual(result.returncode, 0, result.stderr)
        session, group, parent_session, ignores_sigint, display = result.stdout.split()
        self.assertEqual(session, group)
        self.assertNotEqual(session, parent_session)
        self.assertEqual(ignores_sigint, "False")
        self.assertTrue(display.startswith(":"))

    def test_signals_sent_to_the_script_reach_the_command(self):
        waiter = "trap 'echo got $1; exit 7' %s; echo ready; while :; do sleep 0.1; done"
        for name in ("INT", "TERM", "HUP"):
            with self.subTest(signal=name):
                script = self.start(["sh", "-c", waiter % name, "sh", name])
                try:
                    self.assertEqual(script.stdout.readline(), "ready\n", self.stderr())
                    os.kill(script.pid, getattr(signal, "SIG" + name))
                    out, _ = script.communicate(timeout=CHILD_SECONDS)
                finally:
                    if script.poll() is None:
                        os.killpg(script.pid, signal.SIGKILL)
                        script.wait()
                self.assertEqual((script.returncode, out), (7, "got %s\n" % name), self.stderr())
                self.assertEqual(os.listdir(self.temporary), [])

    def test_a_killed_script_takes_xvfb_and_the_command_along(self):
        script = self.start(["sh", "-c", "echo ready; exec sleep 600"])
        try:
            self.assertEqual(script.stdout.readline(), "ready\n", self.stderr())
            # The shell says "ready" before it has become sleep.
            deadline = time.monotonic() + CHILD_SECONDS
            while True:
                started = {command_name(pid): pid for pid in children(script.pid)}
                if sorted(started) == ["Xvfb", "sleep"] or time.monotonic() >= deadline:
                    break
                time.sleep(0.02)
            self.assertEqual(sorted(started), ["Xvfb", "sleep"])
            script.kill()
            script.wait(timeout=CHILD_SECONDS)
            deadline = time.monotonic() + CHILD_SECONDS
            while any(alive(pid) for pid in started.values()) and time.monotonic() < deadline:
                time.sleep(0.1)
            self.assertEqual([name for name, pid in started.items() if alive(pid)], [])
        finally:
            for pid in children(script.pid):
                os.kill(pid, signal.SIGKILL)
            if script.poll() is None:
                script.kill()
                script.wait()
        # (Only its temporary folder stays: nothing ran to remove it.)

    def test_xvfb_that_ends_without_a_display_is_started_again(self):
        count = os.path.join(self.tmp.name, "starts")
        fake = stand_in(self.tmp.name, textwrap.dedent("""
            echo x >> %s
            if [ "$(wc -l < %s)" -lt 3 ]; then echo "cannot start" >&2; exit 1; fi
            exec %s "$@"
        """ % (count, count, REAL_XVFB)))
        result = self.run_script(["sh", "-c", "echo on $DISPLAY"], self.env(fake))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(result.stdout.startswith("on :"), result.stdout)
        self.assertEqual(result.stderr.count("starting it again"), 2, result.stderr)
        with open(count) as f:
            self.assertEqual(len(f.readlines()), 3)

    def test_xvfb_that_never_starts(self):
        cases = [
            ("ends at once, every time", "echo cannot start >&2; exit 1", {}, "Xvfb did not start"),
            ("hangs", "echo $$ > %s; exec sleep 600", {"ORVO_XVFB_SECONDS": "2"},
             "Xvfb did not start within 2 s"),
        ]
        for name, body, extra, message in cases:
            with self.subTest(case=name):
                pid_file = os.path.join(self.tmp.name, "pid")
                fake = stand_in(self.tmp.name, body % pid_file if "%s" in body else body)
                result = self.run_script(["sh", "-c", "echo ran"], self.env(fake, **extra))
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertEqual(result.stdout, "")
                self.assertIn(message, result.stderr)
                if os.path.exists(pid_file):  # the hung server was stopped
                    with open(pid_file) as f:
                        pid = int(f.read())
                    with self.assertRaises(ProcessLookupError):
                        os.kill(pid, 0)

    def test_a_slow_xvfb_is_waited_for(self):
        fake = stand_in(self.tmp.name, "sleep 3; exec %s \"$@\"\n" % REAL_XVFB)
        result = self.run_script(["sh", "-c", "echo on $DISPLAY"], self.env(fake, ORVO_XVFB_SECONDS="60"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(result.stdout.startswith("on :"), result.stdout)


if __name__ == "__main__":
    unittest.main()
