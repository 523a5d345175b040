#!/usr/bin/env python3
"""Checks that every object file converts glm vectors with the engine's own
casters (core/VectorCasters.h).

A file that converts a glm vector with pybind11 without seeing those casters
falls back to pybind11's generic caster for registered classes: a second,
different definition of the same caster class (undefined behaviour at link
time, and at run time an "unregistered type" error). The generic caster leaves
symbols of type_caster_base<glm::vec<...>> in the object file; this check
names every object file that has them.

usage: check_vector_casters.py OBJECT_FILE...
"""
import subprocess
import sys


def main(args):
    # CMake may hand a list of objects as one ";"-separated argument.
    paths = [p for arg in args for p in arg.split(";") if p]
    bad = []
    for path in paths:
        out = subprocess.run(["nm", "-C", path], capture_output=True, text=True, check=True).stdout
        if "type_caster_base<glm::vec<" in out:
            bad.append(path)
    for path in bad:
        print(f"{path}: converts glm vectors without core/VectorCasters.h")
    print(f"{len(paths)} object files checked, {len(bad)} problem(s)")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
