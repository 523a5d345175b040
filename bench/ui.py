#!/usr/bin/env python3
"""UI benchmark: builds and runs build/orvo_bench_ui (bench/ui_bench.cpp).

Plots: for one series of N = 10 000, 100 000 and 1 000 000 points it prints the cost of one
Plot.buildFrame per point, next to a plain pass over the points, and the number of vertices the
line adds to the frame (which does not grow with N).

    python3 bench/ui.py [build-folder] [N ...]
"""
import sys

from driver import run_benchmark

if __name__ == "__main__":
    sys.exit(run_benchmark("orvo_bench_ui", sys.argv[1:], display=True))
