#!/usr/bin/env python3
"""SLP decoding benchmark: builds and runs build/orvo_bench_slp (bench/slp_bench.cpp).

It decodes a large generated SLP (200 frames of 128 x 128 pixels) and prints the decoded pixels per
second next to a plain copy of the same pixel count, as a ratio.

    python3 bench/slp.py [build-folder]
"""
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def main() -> int:
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
    subprocess.run(["cmake", "--build", build, "--target", "orvo_bench_slp", "-j4"], check=True,
                   stdout=subprocess.DEVNULL)
    env = dict(os.environ, ORVO_SOURCE_PATH=ROOT)
    command = [os.path.join(build, "orvo_bench_slp")]
    result = subprocess.run(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    sys.stdout.write(result.stdout)
    return result.returncode


if __name__ == "__main__":
    sys.exit(main())
