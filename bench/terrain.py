#!/usr/bin/env python3
"""Terrain benchmark: builds and runs build/orvo_bench_terrain (bench/terrain_bench.cpp).

It times, for maps of 128^2, 512^2 and 1024^2 cells, a full mesh rebuild, the index-buffer rebuild,
a resize and one frame's draw (the whole map in view), and prints nanoseconds per cell and the
draw's milliseconds; then the terrain selector's per-frame cost for footprints of 1 x 1, 16 x 16 and
64 x 64 cells over a 512 x 512 map (and of the 16 x 16 one over maps of 128 x 128 and 1024 x 1024,
which must not change it). Map sides given replace 128, 512 and 1024 (the selector is then measured
over the first).

    python3 bench/terrain.py [build-folder] [--no-build] [side ...]
"""
import sys

from driver import run_benchmark

if __name__ == "__main__":
    sys.exit(run_benchmark("orvo_bench_terrain", sys.argv[1:], display=True))
