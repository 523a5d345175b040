"""Engine scripts run in a child interpreter, for what may crash, hang or end the process: the parent then
reports a failure instead of dying with it.

The child's SIGINT is Python's default (KeyboardInterrupt), whatever the parent's: a test run as a background
job of a non-interactive shell inherits an ignored SIGINT, so the child is started through `env
--default-signal=INT`, which gives it the default disposition a terminal gives (no Python code runs between
fork and exec, which is not safe in a parent with threads). Hang guards count silence, not run time: the child
prints a line as it gets on, and it is taken as hung only when `stall` seconds pass without a new line, so a
slow machine never fails a child that is making progress.
"""
import os
import queue
import subprocess
import sys
import textwrap
import threading

# Seconds without a new line from the child before it is taken as hung (a step of these scripts takes well
# under a second, even on a loaded machine).
STALL_SECONDS = 120


class Child:
    """A running child interpreter: `body` (dedented) as its script."""

    def __init__(self, body, env=None):
        full_env = dict(os.environ)
        full_env.update(env or {})
        self.process = subprocess.Popen(
            ["env", "--default-signal=INT", sys.executable, "-u", "-c", textwrap.dedent(body)],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=full_env)
        self.lines = []
        self.errors = []
        self._queue = queue.Queue()
        self._readers = [threading.Thread(target=self._read, args=(self.process.stdout, self._queue), daemon=True),
                         threading.Thread(target=self._collect, args=(self.process.stderr,), daemon=True)]
        for reader in self._readers:
            reader.start()

    @staticmethod
    def _read(stream, lines):
        for line in stream:
            lines.put(line.rstrip("\n"))
        lines.put(None)

    def _collect(self, stream):
        for line in stream:
            self.errors.append(line)

    def _next_line(self, stall):
        try:
            line = self._queue.get(timeout=stall)
        except queue.Empty:
            self.kill()
            raise AssertionError("the child printed nothing for %d s (hung); it printed:\n%s\n%s"
                                 % (stall, "\n".join(self.lines), self.stderr_tail()))
        if line is not None:
            self.lines.append(line)
        return line

    def wait_for_line(self, text, stall=STALL_SECONDS):
        """Reads the child's lines until one equals `text`; fails if it ends or stalls first."""
        while True:
            line = self._next_line(stall)
            if line == text:
                return
            if line is None:
                self.process.wait()
                raise AssertionError("the child ended (status %s) before printing %r; it printed:\n%s\n%s"
                                     % (self.process.returncode, text, "\n".join(self.lines), self.stderr_tail()))

    def finish(self, stall=STALL_SECONDS):
        """Reads the child's lines until it ends; returns its exit status (negative: the signal's number)."""
        while self._next_line(stall) is not None:
            pass
        try:
            self.process.wait(timeout=stall)
        except subprocess.TimeoutExpired:
            self.kill()
            raise AssertionError("the child closed its output but did not end")
        self._close()
        return self.process.returncode

    def send_signal(self, number):
        self.process.send_signal(number)

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self._close()

    def _close(self):
        # The readers end at the end of the ended child's output.
        for reader in self._readers:
            reader.join(timeout=STALL_SECONDS)
        if not any(reader.is_alive() for reader in self._readers):
            self.process.stdout.close()
            self.process.stderr.close()

    def stderr_tail(self, lines=40):
        return "".join(self.errors[-lines:])

    def describe(self):
        code = self.process.returncode
        how = "killed by signal %d" % -code if code is not None and code < 0 else "exit status %s" % code
        return "%s; it printed:\n%s\n%s" % (how, "\n".join(self.lines), self.stderr_tail())


def run_child(body, env=None, stall=STALL_SECONDS):
    """Runs `body` in a child interpreter to its end; returns the finished Child."""
    child = Child(body, env)
    try:
        child.finish(stall)
    finally:
        child.kill()
    return child
