"""Random calls into the whole Python API never crash, abort or hang.

Each run of the fuzzer (tools/api_fuzz.py) is a child process with a fresh
seed, printed before it starts. ORVO_API_FUZZ_SEED runs that one seed again;
ORVO_API_FUZZ_SECONDS (default 60) is how long new seeds are tried;
ORVO_API_FUZZ_CALLS (default 3000) is the number of calls per seed;
ORVO_API_FUZZ_CHILD_SECONDS (by default testkit.limits.CHILD_SECONDS, three
quarters of the test's own time limit) is how long one child may take before
it counts as hung. The children run on the fixed clock that ORVO_FIXED_CLOCK_LIB
names (the build sets it), so that a seed replays exactly."""
import os
import random
import re
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from testkit.limits import CHILD_SECONDS

TOOL = os.path.join(os.environ.get("ORVO_SOURCE_PATH", os.path.join(os.path.dirname(__file__), "..", "..")),
                    "tools", "api_fuzz.py")


def env_int(name, default):
    value = os.environ.get(name)
    return int(value) if value else default


def last_lines(path, count=8):
    try:
        with open(path, errors="replace") as f:
            return "".join(f.readlines()[-count:])
    except OSError:
        return "(no log)\n"


def sanitizer_report_head(text, frames=6, longest=12000):
    """The head of a sanitizer's report in `text`: its error line, and the first `frames` frames of each
    of its stacks with the line that opens the stack; None when `text` holds no report."""
    lines = text.splitlines()
    start = next((i for i, line in enumerate(lines)
                  if "ERROR: AddressSanitizer" in line or "ERROR: LeakSanitizer" in line
                  or "runtime error:" in line), None)
    if start is None:
        return None
    head, depth = [], 0
    for line in lines[start:]:
        stripped = line.strip()
        if stripped.startswith("#") and stripped[1:2].isdigit():
            depth += 1
            if depth <= frames:
                head.append(line)
        else:
            depth = 0
            if stripped:
                head.append(line)
    report = "\n".join(head)
    return report if len(report) <= longest else report[:longest] + "\n..."


FIXED_CLOCK = os.environ.get("ORVO_FIXED_CLOCK_LIB")


def child_env(seed):
    """The environment of a fuzzing child: this one's, with the fixed clock preloaded and seeded."""
    env = dict(os.environ)
    if FIXED_CLOCK:
        env["LD_PRELOAD"] = ":".join(filter(None, [env.get("LD_PRELOAD"), FIXED_CLOCK]))
        env["ORVO_FIXED_CLOCK_SEED"] = str(seed)
    return env


def run_seed(seed, calls, limit, folder):
    """Runs one fuzzing child; returns None when it ended well, else a
    description of the failure with the seed and the last calls."""
    log = os.path.join(folder, "calls-%d.log" % seed)
    err = os.path.join(folder, "stderr-%d.txt" % seed)
    with open(err, "w") as stderr:
        child = subprocess.Popen([sys.executable, TOOL, "--seed", str(seed), "--calls", str(calls), "--log", log],
                                 stdout=subprocess.DEVNULL, stderr=stderr, env=child_env(seed))
        try:
            code = child.wait(timeout=limit)
            what = None
        except subprocess.TimeoutExpired:
            # SIGABRT first: the child's fault handler prints where Python was.
            child.send_signal(signal.SIGABRT)
            try:
                child.wait(timeout=10)
            except subprocess.TimeoutExpired:
                child.kill()
                child.wait()
            code = None
            what = "hung (still running after %d s)" % limit
    if what is None and code == 0:
        return None
    if what is None:
        what = ("killed by signal %s" % signal.Signals(-code).name) if code < 0 else "exited with status %d" % code
    with open(err, errors="replace") as f:
        text = "".join(line for line in f.readlines() if not line.startswith("INFO:"))
    report = sanitizer_report_head(text)
    stderr = ("sanitizer report (head):\n" + report) if report else "stderr:\n" + text[-3000:]
    return ("seed %d %s\nreproduce with ORVO_API_FUZZ_SEED=%d\nlast calls:\n%s\n%s"
            % (seed, what, seed, last_lines(log), stderr))


class ReportHeadTest(unittest.TestCase):
    def test_a_leak_report_shows_its_error_line_and_the_first_frames_of_each_stack(self):
        stack = "".join("    #%d 0x%x in frame%d /src/f.cpp:%d\n" % (i, i, i, i) for i in range(30))
        text = ("INFO: noise before\n" + "x" * 5000 + "\n=================================================\n"
                "==42==ERROR: LeakSanitizer: detected memory leaks\n\n"
                "Direct leak of 608 byte(s) in 1 object(s) allocated from:\n" + stack +
                "\nIndirect leak of 64 byte(s) in 1 object(s) allocated from:\n" + stack +
                "\nSUMMARY: AddressSanitizer: 672 byte(s) leaked in 2 allocation(s).\n")
        head = sanitizer_report_head(text, frames=3)
        self.assertTrue(head.startswith("==42==ERROR: LeakSanitizer: detected memory leaks"), head)
        self.assertIn("Direct leak of 608 byte(s)", head)
        self.assertIn("Indirect leak of 64 byte(s)", head)
        self.assertEqual(head.count("in frame0 "), 2)
        self.assertNotIn("frame3", head)
        self.assertIn("SUMMARY", head)
        self.assertIsNone(sanitizer_report_head("Traceback (most recent call last):\nValueError\n"))


def calls_made(log):
    """The calls of a fuzzing log, with what differs from one process to the next left out: addresses, and
    the name of the child's temporary folder."""
    with open(log, errors="replace") as f:
        return [re.sub(r"0x[0-9a-f]+|#[0-9a-f]+\.|orvo_api_fuzz_\w{8}", "#.", line) for line in f]


class ReplayTest(unittest.TestCase):
    def test_a_seed_replays_exactly(self):
        if not FIXED_CLOCK:
            self.skipTest("no fixed clock (ORVO_FIXED_CLOCK_LIB unset: the test runs outside the build)")
        seed = random.SystemRandom().randrange(2**31)
        runs = []
        for _ in range(2):
            with tempfile.TemporaryDirectory(prefix="orvo_api_fuzz_replay_") as folder:
                failure = run_seed(seed, 400, CHILD_SECONDS, folder)
                self.assertIsNone(failure, failure)
                runs.append(calls_made(os.path.join(folder, "calls-%d.log" % seed)))
        first, second = runs
        if first != second:
            at = next((i for i, (a, b) in enumerate(zip(first, second)) if a != b), min(len(first), len(second)))
            self.fail("seed %d made other calls the second time, from line %d:\n%s---\n%s"
                      % (seed, at + 1, "".join(first[at:at + 3]), "".join(second[at:at + 3])))
        self.assertGreater(len(first), 300)


class ApiFuzzTest(unittest.TestCase):
    def test_random_calls_never_crash_abort_or_hang(self):
        calls = env_int("ORVO_API_FUZZ_CALLS", 3000)
        limit = env_int("ORVO_API_FUZZ_CHILD_SECONDS", CHILD_SECONDS)
        fixed = os.environ.get("ORVO_API_FUZZ_SEED")
        budget = env_int("ORVO_API_FUZZ_SECONDS", 60)
        source = random.SystemRandom()
        failures = []
        runs = 0
        with tempfile.TemporaryDirectory(prefix="orvo_api_fuzz_test_") as folder:
            start = time.monotonic()
            while True:
                seed = int(fixed) if fixed else source.randrange(2**31)
                print("api fuzz: seed %d, %d calls" % (seed, calls), file=sys.stderr, flush=True)
                failure = run_seed(seed, calls, limit, folder)
                runs += 1
                if failure:
                    print(failure, file=sys.stderr, flush=True)
                    failures.append(failure)
                if fixed or failures or time.monotonic() - start >= budget:
                    break
        print("api fuzz: %d seeds run" % runs, file=sys.stderr)
        self.assertEqual(failures, [], "\n\n".join(failures))


if __name__ == "__main__":
    unittest.main()
