"""Cost of the script vector classes next to Python's own complex numbers.

Run with the Python the module was built for, e.g.
    python3.10 bench/vectors.py [--build build] [--repeat 7] [--number 200000]
Prints nanoseconds per operation (best of the repeats) and the ratio to the cost
of constructing a plain Python complex.
"""
import argparse
import os
import sys
import timeit


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(here, "..", "build"), help="build folder of the module")
    parser.add_argument("--repeat", type=int, default=7)
    parser.add_argument("--number", type=int, default=200_000)
    args = parser.parse_args()
    sys.path.insert(0, os.path.join(args.build, "python"))
    import orvoengine  # noqa: F401  (imported for the setup namespace below)

    setup = (
        "from orvoengine import Vec2, Vec3, Vec4, iVec3, length\n"
        "a = Vec3(1.0, 2.0, 3.0); b = Vec3(4.0, 5.0, 6.0); ia = iVec3(1, 2, 3); ib = iVec3(4, 5, 6)\n"
        "c1 = complex(1.0, 2.0); c2 = complex(3.0, 4.0)\n"
    )
    cases = [
        ("complex(1.0, 2.0)", "complex(1.0, 2.0)"),
        ("complex + complex", "c1 + c2"),
        ("Vec3(1.0, 2.0, 3.0)", "Vec3(1.0, 2.0, 3.0)"),
        ("Vec3(1, 2, 3)  (converting pass)", "Vec3(1, 2, 3)"),
        ("Vec2(1.0, 2.0)", "Vec2(1.0, 2.0)"),
        ("Vec4(1.0, 2.0, 3.0, 4.0)", "Vec4(1.0, 2.0, 3.0, 4.0)"),
        ("Vec3 + Vec3", "a + b"),
        ("Vec3 * 2.0", "a * 2.0"),
        ("Vec3 += Vec3", "a += b"),
        ("iVec3 + iVec3", "ia + ib"),
        ("a.x", "a.x"),
        ("length(Vec3)", "length(a)"),
    ]
    results = []
    for label, statement in cases:
        timer = timeit.Timer(statement, setup=setup)
        best = min(timer.repeat(repeat=args.repeat, number=args.number))
        results.append((label, best / args.number * 1e9))
    base = results[0][1]
    width = max(len(label) for label, _ in results)
    print(f"{'operation':<{width}}  {'ns/op':>8}  {'x complex()':>11}")
    print(f"{'-' * width}  {'-' * 8}  {'-' * 11}")
    for label, ns in results:
        print(f"{label:<{width}}  {ns:8.1f}  {ns / base:11.2f}")


if __name__ == "__main__":
    main()
