"""The example game: a window with a running simulation.

Run it with tools/run_example.sh (which builds the engine and provides a
display when there is none). `--steps N` stops it by itself after N
simulation steps.
"""
import argparse
import os

import orvoengine as oe


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--steps", type=int, default=int(os.environ.get("ORVO_EXAMPLE_STEPS", "-1")),
                        help="simulation steps to run before closing (-1: until the window is closed)")
    args = parser.parse_args()

    context = oe.Context()
    window = oe.Window_(oe.iVec2(1024, 768))
    window.run(args.steps)
    print(f"simulated {window.simulationTime} ms")
    del window
    del context


if __name__ == "__main__":
    main()
