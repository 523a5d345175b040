#!/usr/bin/env python3
"""SLP decoding benchmark: builds and runs build/orvo_bench_slp (bench/slp_bench.cpp).

It decodes a large generated SLP (200 frames of 128 x 128 pixels) and prints the decoded pixels per
second next to a plain copy of the same pixel count, as a ratio.

    python3 bench/slp.py [build-folder] [--no-build] [frames] [side] [rounds]
"""
import sys

from driver import run_benchmark

if __name__ == "__main__":
    sys.exit(run_benchmark("orvo_bench_slp", sys.argv[1:], display=False))
