"""Builds one benchmark program of build/ and runs it, printing what it prints."""
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def run_benchmark(target, arguments, display=True):
    """Builds `target` in the build folder (the first argument when it is not
    a number, else build/), runs it with ORVO_SOURCE_PATH set (on a private
    display when `display`), and returns its exit status."""
    arguments = list(arguments)
    build = os.path.join(ROOT, "build")
    if arguments and not arguments[0].lstrip("-").isdigit():
        build = os.path.abspath(arguments.pop(0))
    subprocess.run(["cmake", "--build", build, "--target", target, "-j4"], check=True, stdout=subprocess.DEVNULL)
    env = dict(os.environ, ORVO_SOURCE_PATH=ROOT)
    command = [os.path.join(build, target)] + arguments
    if display:
        command.insert(0, os.path.join(ROOT, "tools", "with_display.sh"))
    result = subprocess.run(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    sys.stdout.write(result.stdout)
    return result.returncode
