#!/usr/bin/env python3
"""Units benchmark: builds and runs build/orvo_bench_units (bench/units_bench.cpp).

For N = 1 000, 10 000 and 100 000 units of two types that see each other on a
256 x 256-cell map, walking towards random targets, it prints the cost per
unit of one simulation step (movement and visibility rebuild) and of one
frame's visual update (orientation, cell normals, vertex data and upload),
without rasterization, next to the draw itself and two floors measured in the
same run (a plain copy of the vertex bytes and a walk over the unit list).

    python3 bench/units.py [build-folder] [N ...]
"""
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def main() -> int:
    args = sys.argv[1:]
    build = os.path.join(ROOT, "build")
    if args and not args[0].isdigit():
        build = os.path.abspath(args.pop(0))
    subprocess.run(["cmake", "--build", build, "--target", "orvo_bench_units", "-j4"], check=True,
                   stdout=subprocess.DEVNULL)
    env = dict(os.environ, ORVO_SOURCE_PATH=ROOT)
    command = [os.path.join(ROOT, "tools", "with_display.sh"), os.path.join(build, "orvo_bench_units")] + args
    result = subprocess.run(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    sys.stdout.write(result.stdout)
    return result.returncode


if __name__ == "__main__":
    sys.exit(main())
