#!/usr/bin/env python3
"""Units benchmark: builds and runs build/orvo_bench_units (bench/units_bench.cpp).

For N = 1 000, 10 000 and 100 000 units of two types that see each other on a
256 x 256-cell map, walking towards random targets, it prints the cost per
unit of one simulation step (movement and visibility rebuild) and of one
frame's visual update (orientation, cell normals, vertex data and upload),
without rasterization, next to the draw itself and two floors measured in the
same run (a plain copy of the vertex bytes and a walk over the unit list).
A unit selector over the same scene reports its per-frame projection of
every unit's sprite corners, the three together (step, frame update and
projection), and the cost per unit of a rectangle `select` and of
`getSelectableUnit`.

    python3 bench/units.py [build-folder] [N ...]
"""
import sys

from driver import run_benchmark

if __name__ == "__main__":
    sys.exit(run_benchmark("orvo_bench_units", sys.argv[1:], display=True))
