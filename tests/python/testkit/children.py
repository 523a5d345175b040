"""Scripts run in a child interpreter, for what may crash, hang or end the process: the parent then reports a
failure instead of dying with it.

`run_script(body)` runs a script to its end and gives its `subprocess.CompletedProcess`; `run_python(args)`
does the same for any interpreter arguments (a file and its arguments). `Child(body)` follows a running
script line by line, and `run_child(body)` runs one to its end.

The child's SIGINT is Python's default (KeyboardInterrupt), whatever the parent's: a test run as a background
job of a non-interactive shell inherits an ignored SIGINT, so the child is started through `env
--default-signal=INT`, which gives it the default disposition a terminal gives (no Python code runs between
fork and exec, which is not safe in a parent with threads). Its environment is this process's with the
changes given as `env` (a value of None removes the variable). The time limits come from the test's own
(testkit.limits). A Child's hang guard counts silence, not run time: the child prints a line as it gets on,
and it is taken as hung only when `stall` seconds pass without a new line, so a slow machine never fails a
child that is making progress.
"""
import json
import os
import queue
import subprocess
import sys
import textwrap
import threading

from testkit.limits import CHILD_SECONDS

# Seconds without a new line from the child before it is taken as hung (a step of these scripts takes well
# under a second, even on a loaded machine).
STALL_SECONDS = CHILD_SECONDS


def child_env(changes=None):
    """This process's environment with `changes` made (a value of None removes the variable)."""
    env = dict(os.environ)
    for name, value in (changes or {}).items():
        if value is None:
            env.pop(name, None)
        else:
            env[name] = value
    return env


def run_python(args, env=None, cwd=None, python=sys.executable, limit=CHILD_SECONDS, check=False):
    """Runs the interpreter `python` with `args` to its end, in the folder `cwd`, with the changes `env` to
    the environment; returns the `subprocess.CompletedProcess` (text output). A child still running after
    `limit` seconds is stopped and fails the test; with `check`, so does one that ends with a status other
    than 0 (the message holds the end of its error output)."""
    try:
        result = subprocess.run(["env", "--default-signal=INT", python, *args], capture_output=True, text=True,
                                timeout=limit, env=child_env(env), cwd=cwd)
    except subprocess.TimeoutExpired as e:
        errors = e.stderr or ""
        if isinstance(errors, bytes):
            errors = errors.decode(errors="replace")
        raise AssertionError("the child did not end within %d s (hung); its error output ends with:\n%s"
                             % (limit, errors[-3000:])) from None
    if check and result.returncode != 0:
        raise AssertionError("the child ended with %s:\n%s" % (describe_status(result.returncode),
                                                                result.stderr[-3000:]))
    return result


def run_script(body, *args, **options):
    """Runs `body` (dedented) as a script in a child interpreter, with `args` as its sys.argv[1:]; the
    options are run_python's."""
    return run_python(["-c", textwrap.dedent(body), *args], **options)


def describe_status(code):
    """How a child with the exit status `code` ended ("status 3", "signal 11")."""
    return "signal %d" % -code if code < 0 else "status %d" % code


def json_lines(text):
    """The JSON objects of the lines of `text` that hold one (those that start with "{")."""
    return [json.loads(line) for line in text.splitlines() if line.startswith("{")]


class Child:
    """A running child interpreter: `body` (dedented) as its script."""

    def __init__(self, body, env=None):
        self.process = subprocess.Popen(
            ["env", "--default-signal=INT", sys.executable, "-u", "-c", textwrap.dedent(body)],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=child_env(env))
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
