"""Builds one benchmark program of build/ and runs it, printing what it prints."""
import os
import signal
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def describe_status(status):
    """Words for a child's exit status, naming the signal of a child killed by
    one: Python reports it as a negative status, a shell (and
    tools/with_display.sh) as 128 + the signal's number."""
    number = -status if status < 0 else status - 128 if status > 128 else 0
    try:
        name = signal.Signals(number).name if number else None
    except ValueError:
        name = None
    if name is None:
        return "exit status %d" % status
    if status < 0:
        return "killed by %s" % name
    return "exit status %d (128 + %s)" % (status, name)


def run_program(command, env=None, stdout=None):
    """Runs `command` with its standard output passed through as it comes (or
    to `stdout`) and its standard error kept; when it fails, writes that
    standard error and the exit status to standard error. Returns the exit
    status."""
    sys.stdout.flush()
    result = subprocess.run(command, env=env, stdout=stdout, stderr=subprocess.PIPE, text=True, errors="replace")
    if result.returncode != 0:
        sys.stderr.write(result.stderr)
        if result.stderr and not result.stderr.endswith("\n"):
            sys.stderr.write("\n")
        sys.stderr.write("%s failed: %s\n" % (" ".join(command), describe_status(result.returncode)))
        sys.stderr.flush()
    return result.returncode


def run_benchmark(target, arguments, display=True):
    """Builds `target` in the build folder (the first argument when it is
    neither a number nor an option, else build/), runs it with
    ORVO_SOURCE_PATH set (on a private display when `display`) and the other
    arguments, and returns its exit status. The argument --no-build runs the
    program as it was built."""
    arguments = list(arguments)
    build_first = "--no-build" not in arguments
    arguments = [a for a in arguments if a != "--no-build"]
    build = os.path.join(ROOT, "build")
    if arguments and not arguments[0].startswith("-") and not arguments[0].isdigit():
        build = os.path.abspath(arguments.pop(0))
    if build_first:
        made = subprocess.run(["cmake", "--build", build, "--target", target, "-j4"], stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True, errors="replace")
        if made.returncode != 0:
            sys.stderr.write(made.stdout)
            sys.stderr.write("building %s in %s failed: %s\n" % (target, build, describe_status(made.returncode)))
            return made.returncode
    env = dict(os.environ, ORVO_SOURCE_PATH=ROOT)
    command = [os.path.join(build, target)] + arguments
    if display:
        command.insert(0, os.path.join(ROOT, "tools", "with_display.sh"))
    return run_program(command, env=env)
