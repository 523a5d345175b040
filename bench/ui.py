#!/usr/bin/env python3
"""UI benchmark: builds and runs build/orvo_bench_ui (bench/ui_bench.cpp).

With N Python elements (default 100), each drawing a markdown text of ten lines from its
buildFrame, it prints the cost per element of one UI frame (the UI manager's visual update and
render), next to the cost of the Python call alone and the fixed cost of a frame without elements.
Then the cost of one markdown call on 256 KiB in one paragraph, in microseconds per KiB next to plain
text's: well-formed links and emphasis, and markup that does not close or nests without end
(unclosed links, images, titles and emphasis, bracket runs, backslash runs, one long word), which
should stay within 3 times plain text's cost. Then, for a plot of one series of 10 000, 100 000
and 1 000 000 points, the cost of one Plot.buildFrame per point, next to a plain pass over the
points, and the number of vertices the line adds to the frame (which does not grow with the number
of points).

    python3 bench/ui.py [build-folder] [--no-build] [N] [frames]
"""
import sys

from driver import run_benchmark

if __name__ == "__main__":
    sys.exit(run_benchmark("orvo_bench_ui", sys.argv[1:], display=True))
