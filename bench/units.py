#!/usr/bin/env python3
"""Units benchmark: builds and runs build/orvo_bench_units (bench/units_bench.cpp).

For N = 1 000, 10 000 and 100 000 units of two types that see each other on a
256 x 256-cell map, walking towards random targets, it prints the cost per
unit of one simulation step (movement and visibility rebuild) and of one
frame's visual update (orientation, cell normals, vertex data and upload),
without rasterization, next to the draw itself and floors measured in the
same run: a plain copy of the vertex bytes, a walk over the manager's unit
list, and a bare movement step over the same units held side by side (a
position, a direction, a speed, a height looked up on the same heightmap
grid). A unit selector over the same scene reports its per-frame projection
of every unit's sprite corners, the three together (step, frame update and
projection), and the cost per unit of a rectangle `select` and of
`getSelectableUnit`. Times are the thread's CPU time, medians over the steps.
The last lines, one per unit count, read

    units N: step+frame+projection X ns, floor Y ns, ratio R

    python3 bench/units.py [build-folder] [--no-build] [--steps K] [N ...]

--steps K measures K steps per unit count (default 40, or 12 from 100 000
units on); --no-build runs the program as it was built.
"""
import sys

from driver import run_benchmark

if __name__ == "__main__":
    sys.exit(run_benchmark("orvo_bench_units", sys.argv[1:], display=True))
