"""What loading animated unit assets costs: time and memory.

Run with the Python the module was built for, on a display, e.g.
    tools/with_display.sh python3.10 bench/unit_assets.py [--build build] [--count 10]
Writes the example game's walking figure (a walk of 5 directions x 8 frames
and an idle of 5 x 4, tools/make_unit_sprites.py) once, then loads --count
animated assets of it one after the other (each decodes its sprite files and
builds its texture array) and prints the wall and process CPU time of the
first load, of the others on average and of all, and the memory they take:
the bytes in use by malloc (glibc's mallinfo2) and the resident memory, each
before the first load and after the last.
"""
import argparse
import gc
import os
import sys
import tempfile
import time

from memory import malloc_in_use, resident_bytes


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(here, "..", "build"), help="build folder of the module")
    parser.add_argument("--count", type=int, default=10, help="animated assets loaded")
    args = parser.parse_args()
    sys.path.insert(0, os.path.join(args.build, "python"))
    sys.path.insert(0, os.path.join(here, "..", "tools"))
    os.environ.setdefault("ORVO_SOURCE_PATH", os.path.join(here, ".."))
    import orvoengine as oe
    import make_unit_sprites

    context = oe.Context()
    window = oe.Window_(oe.iVec2(64, 48))
    with tempfile.TemporaryDirectory() as folder:
        paths = make_unit_sprites.write_sprites(folder)
        assets = [oe.AnimatedUnitAsset(paths, [], [0.0, 0.0]) for _ in range(args.count)]
        gc.collect()
        memory_before, resident_before = malloc_in_use(), resident_bytes()
        wall, cpu = [], []
        for asset in assets:
            wall_start, cpu_start = time.perf_counter(), time.process_time()
            asset.load()
            wall.append(time.perf_counter() - wall_start)
            cpu.append(time.process_time() - cpu_start)
        gc.collect()
        memory_after, resident_after = malloc_in_use(), resident_bytes()
    layers = assets[0].getNbSteps(0), assets[0].getNbSteps(1)
    print("%d animated assets, each of two layers (%d and %d frames of %d x %d pixels)"
          % (args.count, layers[0], layers[1], make_unit_sprites.FRAME_W, make_unit_sprites.FRAME_H))
    rest = len(wall) - 1
    print("load, wall time:        first %7.2f ms, others %7.2f ms each, all %8.2f ms"
          % (wall[0] * 1e3, sum(wall[1:]) / max(rest, 1) * 1e3, sum(wall) * 1e3))
    print("load, process CPU time: first %7.2f ms, others %7.2f ms each, all %8.2f ms"
          % (cpu[0] * 1e3, sum(cpu[1:]) / max(rest, 1) * 1e3, sum(cpu) * 1e3))
    print("malloc in use: %.1f MB before, %.1f MB after: %.2f MB for the assets"
          % (memory_before / 1e6, memory_after / 1e6, (memory_after - memory_before) / 1e6))
    print("resident memory: %.1f MB before, %.1f MB after: %.2f MB for the assets"
          % (resident_before / 1e6, resident_after / 1e6, (resident_after - resident_before) / 1e6))
    del assets
    window.run(0)
    del window
    gc.collect()
    del context


if __name__ == "__main__":
    main()
