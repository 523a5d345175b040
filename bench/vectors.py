"""Cost of the script vector classes next to Python's own complex numbers.

Run with the Python the module was built for, e.g.
    python3.10 bench/vectors.py [--build build] [--repeat 7] [--number 200000]
Prints nanoseconds per operation (best of the repeats) and the ratio to the cost
of constructing a plain Python complex in the same interpreter.

With --peer pygame (under an interpreter that has pygame, e.g. python3.11) the
same rows are measured for pygame's Vector2 / Vector3, the vector types a
Python game writer already knows; the ratios of the two runs compare directly.

With --engine (and a display, e.g. tools/with_display.sh) the engine calls that
take or return vectors are timed as well: Unit.position, Unit.setTarget and
Camera.screenToWorldPos.
"""
import argparse
import os
import sys
import timeit

# Goals: at most these ratios to complex(1.0, 2.0) for the float classes.
BAR = {"construct": 2.0, "a + b": 1.5, "a * 2.0": 1.5, "a.x": 0.7, "length": None}

OURS_SETUP = (
    "from orvoengine import Vec2, Vec3, Vec4, iVec3, length\n"
    "a = Vec3(1.0, 2.0, 3.0); b = Vec3(4.0, 5.0, 6.0); ia = iVec3(1, 2, 3); ib = iVec3(4, 5, 6)\n"
    "a2 = Vec2(1.0, 2.0); b2 = Vec2(3.0, 4.0)\n"
    "c1 = complex(1.0, 2.0); c2 = complex(3.0, 4.0)\n"
)
# (label, statement); the comparable rows are the ones that pygame has too.
OURS = [
    ("complex(1.0, 2.0)", "complex(1.0, 2.0)"),
    ("complex + complex", "c1 + c2"),
    ("Vec3 construct from three floats", "Vec3(1.0, 2.0, 3.0)"),
    ("Vec3 a + b", "a + b"),
    ("Vec3 a * 2.0", "a * 2.0"),
    ("Vec3 a.x", "a.x"),
    ("Vec3 length", "length(a)"),
    ("iVec3 construct from three ints", "iVec3(1, 2, 3)"),
    ("iVec3 a + b", "ia + ib"),
    ("iVec3 a * 2", "ia * 2"),
    ("iVec3 a.x", "ia.x"),
    ("Vec2 construct from two floats", "Vec2(1.0, 2.0)"),
    ("Vec2 a + b", "a2 + b2"),
    ("Vec2 a * 2.0", "a2 * 2.0"),
    ("Vec2 a.x", "a2.x"),
    ("Vec2 length", "length(a2)"),
    ("Vec3(1, 2, 3)  (converting pass)", "Vec3(1, 2, 3)"),
    ("Vec4(1.0, 2.0, 3.0, 4.0)", "Vec4(1.0, 2.0, 3.0, 4.0)"),
    ("Vec3 += Vec3", "a += b"),
]

PYGAME_SETUP = (
    "from pygame.math import Vector2, Vector3\n"
    "a = Vector3(1.0, 2.0, 3.0); b = Vector3(4.0, 5.0, 6.0); ia = Vector3(1, 2, 3); ib = Vector3(4, 5, 6)\n"
    "a2 = Vector2(1.0, 2.0); b2 = Vector2(3.0, 4.0)\n"
    "c1 = complex(1.0, 2.0); c2 = complex(3.0, 4.0)\n"
)
PYGAME = [
    ("complex(1.0, 2.0)", "complex(1.0, 2.0)"),
    ("complex + complex", "c1 + c2"),
    ("Vec3 construct from three floats", "Vector3(1.0, 2.0, 3.0)"),
    ("Vec3 a + b", "a + b"),
    ("Vec3 a * 2.0", "a * 2.0"),
    ("Vec3 a.x", "a.x"),
    ("Vec3 length", "a.length()"),
    ("iVec3 construct from three ints", "Vector3(1, 2, 3)"),
    ("iVec3 a + b", "ia + ib"),
    ("iVec3 a * 2", "ia * 2"),
    ("iVec3 a.x", "ia.x"),
    ("Vec2 construct from two floats", "Vector2(1.0, 2.0)"),
    ("Vec2 a + b", "a2 + b2"),
    ("Vec2 a * 2.0", "a2 * 2.0"),
    ("Vec2 a.x", "a2.x"),
    ("Vec2 length", "a2.length()"),
]

ENGINE_SETUP = (
    "import orvoengine as oe\n"
    "context = oe.Context()\n"
    "window = oe.Window_(oe.iVec2(160, 120))\n"
    "heightmap = window.create(oe.Heightmap, oe.iVec2(20, 20))\n"
    "units = window.create(oe.UnitManager, heightmap)\n"
    "asset = oe.UnitAsset(oe.Color(255, 0, 0), oe.iVec2(10, 20))\n"
    "unit = units.create(oe.Unit, asset, oe.Vec2(5.0, 5.0))\n"
    "target = oe.Vec2(9.0, 9.0)\n"
    "camera = window.camera\n"
    "screen = oe.iVec2(80, 60)\n"
)
ENGINE = [
    ("Unit.position read", "unit.position"),
    ("Unit.setTarget(Vec2)", "unit.setTarget(target)"),
    ("Camera.screenToWorldPos(iVec2)", "camera.screenToWorldPos(screen)"),
]


def measure(cases, setup, repeat, number):
    results = []
    for label, statement in cases:
        timer = timeit.Timer(statement, setup=setup)
        best = min(timer.repeat(repeat=repeat, number=number))
        results.append((label, best / number * 1e9))
    return results


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(here, "..", "build"), help="build folder of the module")
    parser.add_argument("--repeat", type=int, default=7)
    parser.add_argument("--number", type=int, default=200_000)
    parser.add_argument("--peer", choices=["pygame"], help="measure pygame's vectors instead of ours")
    parser.add_argument("--engine", action="store_true", help="also time engine calls (needs a display)")
    args = parser.parse_args()
    if args.peer == "pygame":
        os.environ.setdefault("PYGAME_HIDE_SUPPORT_PROMPT", "1")
        results = measure(PYGAME, PYGAME_SETUP, args.repeat, args.number)
        title = "pygame " + __import__("pygame").version.ver
    else:
        sys.path.insert(0, os.path.join(args.build, "python"))
        import orvoengine  # noqa: F401  (imported for the setup namespace below)

        results = measure(OURS, OURS_SETUP, args.repeat, args.number)
        title = "orvoengine"
    base = results[0][1]
    print(f"{title} under Python {sys.version.split()[0]}")
    width = max(len(label) for label, _ in results)
    print(f"{'operation':<{width}}  {'ns/op':>8}  {'x complex()':>11}  {'bar':>5}")
    print(f"{'-' * width}  {'-' * 8}  {'-' * 11}  {'-' * 5}")
    for label, ns in results:
        kind = label.split(" ", 1)[1] if " " in label else ""
        key = "construct" if kind.startswith("construct") else kind
        bar = BAR.get(key) if label.startswith("Vec") else None
        bar_text = f"{bar:5.2f}" if bar else ""
        print(f"{label:<{width}}  {ns:8.1f}  {ns / base:11.2f}  {bar_text:>5}")
    if args.engine and args.peer is None:
        engine = measure(ENGINE, ENGINE_SETUP, args.repeat, max(1, args.number // 4))
        print()
        for label, ns in engine:
            print(f"{label:<{width}}  {ns:8.1f}  {ns / base:11.2f}")


if __name__ == "__main__":
    main()
