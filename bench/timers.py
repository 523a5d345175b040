"""Memory that cancelled timers leave behind.

Run with the Python the module was built for, on a display, e.g.
    tools/with_display.sh python3.10 bench/timers.py [--build build] [--count 160000] [--steps 100]
Adds and cancels --count one-hour simulation timers, spread evenly over --steps
simulation steps (each step adds and cancels its share from a timer callback),
and prints the process's resident memory before and after the run and its
growth per timer added and cancelled. The script keeps no reference to the
timers it cancels.
"""
import argparse
import gc
import os
import sys

from memory import resident_bytes


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(here, "..", "build"), help="build folder of the module")
    parser.add_argument("--count", type=int, default=160000, help="timers added and cancelled")
    parser.add_argument("--steps", type=int, default=100, help="simulation steps they are spread over")
    args = parser.parse_args()
    sys.path.insert(0, os.path.join(args.build, "python"))
    os.environ.setdefault("ORVO_SOURCE_PATH", os.path.join(here, ".."))
    import orvoengine as oe

    context = oe.Context()
    window = oe.Window_(oe.iVec2(64, 48))
    window.minFPSForAcceleratedSim = 0
    timers = window.create(oe.TimerManager)
    per_step = -(-args.count // args.steps)
    done = [0]
    memory = {}

    def nothing():
        pass

    def add_and_cancel():
        # Measured inside the run, once the window has drawn its first frames: the step after the
        # last share has freed what the manager frees at its update.
        if "before" not in memory:
            gc.collect()
            memory["before"] = resident_bytes()
        if done[0] == args.count and "after" not in memory:
            gc.collect()
            memory["after"] = resident_bytes()
            window.close()
        for _ in range(min(per_step, args.count - done[0])):
            timers.addTimer(nothing, 3600.0, False).cancel()
            done[0] += 1

    timers.addTimer(add_and_cancel, 0.0, True)
    window.run(args.steps + 2)
    before, after = memory["before"], memory.get("after", resident_bytes())
    print("timers added and cancelled: %d over %d steps" % (done[0], args.steps))
    print("resident memory before: %.1f MB, after: %.1f MB" % (before / 1e6, after / 1e6))
    print("growth per timer: %.1f bytes" % ((after - before) / max(done[0], 1)))
    del timers, window
    gc.collect()
    del context


if __name__ == "__main__":
    main()
