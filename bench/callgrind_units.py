#!/usr/bin/env python3
"""Instructions per unit of the units benchmark's work, counted by callgrind.

Runs build/orvo_bench_units (bench/units_bench.cpp) under `valgrind --tool=callgrind` on a private
display, without its draws, for one unit count and a few steps, and prints per unit the
instructions of one simulation step (UnitManager::updateSimulation), frame update
(UnitManager::updateVisuals) and projection of the selector (UnitSelector::updateUnitScreenCorners),
their sum, and those of the bare contiguous movement step the benchmark measures as its floor:
the median over the steps after the first (which makes the buffers the others reuse). With
--cache-sim, also the last-level cache misses of the same (callgrind's simulated caches, the last level sized
as this machine's, rounded down to a power-of-two number of sets). Hardware counters are not needed.

    python3 bench/callgrind_units.py [--build build] [--units 10000] [--steps 4] [--cache-sim]
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

from driver import ROOT, run_program

# (label, the function's name as callgrind_annotate prints it, up to its arguments)
FUNCTIONS = [
    ("step", "UnitManager::updateSimulation("),
    ("frame update", "UnitManager::updateVisuals("),
    ("projection", "UnitSelector::updateUnitScreenCorners("),
    ("floor: bare movement step", "bareStep("),
]


def inclusive_costs(profile, events):
    """{function name: [cost per event]} from callgrind_annotate's inclusive listing."""
    listing = subprocess.run(["callgrind_annotate", "--inclusive=yes", "--threshold=100",
                              "--show=" + ",".join(events), profile],
                             capture_output=True, text=True, check=True).stdout
    costs = {}
    figure = r"\s*([\d,]+|\.)(?: \([^)]*\))?"  # "." is a zero
    pattern = re.compile(r"^" + figure * len(events) + r"\s+(\S.*)$")
    for line in listing.splitlines():
        match = pattern.match(line)
        if match:
            values = [0 if v == "." else int(v.replace(",", "")) for v in match.groups()[:-1]]
            name = match.groups()[-1]
            costs.setdefault(name, values)
    return costs


def last_level_cache():
    """callgrind's --LL option for this machine's last-level cache, read from sysfs (callgrind's
    own guess from cpuid can be far off in a virtual machine), or None."""
    base = "/sys/devices/system/cpu/cpu0/cache"
    best = None
    try:
        for name in os.listdir(base):
            if not name.startswith("index"):
                continue

            def read(field):
                with open(os.path.join(base, name, field)) as f:
                    return f.read().strip()

            if read("type") == "Instruction":
                continue
            size = read("size")
            size = int(size[:-1]) * 1024 if size.endswith("K") else int(size)
            level = int(read("level"))
            if best is None or level > best[0]:
                best = (level, size, int(read("ways_of_associativity")), int(read("coherency_line_size")))
    except (OSError, ValueError):
        return None
    if best is None:
        return None
    # callgrind takes only a power-of-two number of sets: a cache whose count
    # is not one (a 480 MB cache of 16 ways) is simulated with the largest
    # such count it holds.
    size, ways, line = best[1:]
    sets = size // (ways * line)
    if sets < 1:
        return None
    sets = 1 << (sets.bit_length() - 1)
    return "--LL=%d,%d,%d" % (sets * ways * line, ways, line)


def median(values):
    ordered = sorted(values)
    middle = len(ordered) // 2
    return ordered[middle] if len(ordered) % 2 else 0.5 * (ordered[middle - 1] + ordered[middle])


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(here, "..", "build"), help="build folder of the benchmark")
    parser.add_argument("--units", type=int, default=10000)
    parser.add_argument("--steps", type=int, default=4, help="steps measured (at least 2)")
    parser.add_argument("--cache-sim", action="store_true", help="count last-level cache misses too")
    args = parser.parse_args()
    program = os.path.join(os.path.abspath(args.build), "orvo_bench_units")
    events = ["Ir"] + (["ILmr", "DLmr", "DLmw"] if args.cache_sim else [])
    with tempfile.TemporaryDirectory() as folder:
        profile = os.path.join(folder, "callgrind.out")
        # One profile per step: the floor is the last work of each.
        valgrind = ["valgrind", "--tool=callgrind", "--callgrind-out-file=" + profile, "--dump-after=*bareStep*"]
        if args.cache_sim:
            valgrind.append("--cache-sim=yes")
            if last_level_cache():
                valgrind.append(last_level_cache())
        command = [os.path.join(ROOT, "tools", "with_display.sh")] + valgrind + [
            program, "--steps", str(max(args.steps, 2)), str(args.units)]
        env = dict(os.environ, ORVO_SOURCE_PATH=ROOT, ORVO_BENCH_NO_DRAW="1", ORVO_HANG_SECONDS="0")
        # (The benchmark's own timings, slowed down by valgrind, are not shown.)
        status = run_program(command, env=env, stdout=subprocess.DEVNULL)
        if status != 0:
            return status
        steps = [inclusive_costs("%s.%d" % (profile, k), events) for k in range(2, max(args.steps, 2) + 1)]
    print("callgrind, %d units, median of steps 2 to %d: per unit" % (args.units, max(args.steps, 2)))
    header = "%-28s %12s" % ("", "instructions") + ("  %14s" % "LL misses" if args.cache_sim else "")
    print(header)
    total = [0.0] * len(events)
    for label, name in FUNCTIONS:
        per_step = []
        for costs in steps:
            found = [values for function, values in costs.items() if name in function.split(" [")[0]]
            if found:
                per_step.append(found[0])
        if len(per_step) != len(steps):
            print("%-28s %12s" % (label, "not found"))
            continue
        values = [median([step[e] for step in per_step]) / args.units for e in range(len(events))]
        if label != FUNCTIONS[-1][0]:
            total = [t + v for t, v in zip(total, values)]
        line = "%-28s %12.0f" % (label, values[0])
        if args.cache_sim:
            line += "  %14.2f" % sum(values[1:])
        print(line)
        if label == FUNCTIONS[2][0]:
            line = "%-28s %12.0f" % ("step+frame+projection", total[0])
            if args.cache_sim:
                line += "  %14.2f" % sum(total[1:])
            print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main())
