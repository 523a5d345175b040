#!/usr/bin/env python3
"""Terrain benchmark: builds and runs build/orvo_bench_terrain (bench/terrain_bench.cpp).

It times, for maps of 128^2, 512^2 and 1024^2 cells, a full mesh rebuild, the index-buffer rebuild,
a resize and one frame's draw, and prints nanoseconds per cell.

    python3 bench/terrain.py [build-folder]
"""
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def main() -> int:
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
    subprocess.run(["cmake", "--build", build, "--target", "orvo_bench_terrain", "-j4"], check=True,
                   stdout=subprocess.DEVNULL)
    env = dict(os.environ, ORVO_SOURCE_PATH=ROOT)
    command = [os.path.join(ROOT, "tools", "with_display.sh"), os.path.join(build, "orvo_bench_terrain")]
    result = subprocess.run(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    sys.stdout.write(result.stdout)
    return result.returncode


if __name__ == "__main__":
    sys.exit(main())
