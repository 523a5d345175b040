"""Random calls into the whole Python API never crash, abort or hang.

Each run of the fuzzer (tools/api_fuzz.py) is a child process with a fresh
seed, printed before it starts. ORVO_API_FUZZ_SEED runs that one seed again;
ORVO_API_FUZZ_SECONDS (default 60) is how long new seeds are tried;
ORVO_API_FUZZ_CALLS (default 3000) is the number of calls per seed;
ORVO_API_FUZZ_CHILD_SECONDS (default 180) is how long one child may take
before it counts as hung."""
import os
import random
import signal
import subprocess
import sys
import tempfile
import time
import unittest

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


def run_seed(seed, calls, limit, folder):
    """Runs one fuzzing child; returns None when it ended well, else a
    description of the failure with the seed and the last calls."""
    log = os.path.join(folder, "calls-%d.log" % seed)
    err = os.path.join(folder, "stderr-%d.txt" % seed)
    with open(err, "w") as stderr:
        child = subprocess.Popen([sys.executable, TOOL, "--seed", str(seed), "--calls", str(calls), "--log", log],
                                 stdout=subprocess.DEVNULL, stderr=stderr)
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
        tail = "".join(line for line in f.readlines() if not line.startswith("INFO:"))[-3000:]
    return ("seed %d %s\nreproduce with ORVO_API_FUZZ_SEED=%d\nlast calls:\n%s\nstderr:\n%s"
            % (seed, what, seed, last_lines(log), tail))


class ApiFuzzTest(unittest.TestCase):
    def test_random_calls_never_crash_abort_or_hang(self):
        calls = env_int("ORVO_API_FUZZ_CALLS", 3000)
        limit = env_int("ORVO_API_FUZZ_CHILD_SECONDS", 180)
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
