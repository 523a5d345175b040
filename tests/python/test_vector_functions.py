"""Module vector functions: length, length2, distance, distance2, dot and
orientedAngle, in single precision."""
import math
import struct
import unittest

import orvoengine as oe
from orvoengine import Vec2, Vec3, Vec4, iVec2, uVec3

PI = math.pi


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


HALF_PI_F = f32(PI / 2)  # 1.5707963705062866
PI_F = f32(PI)  # 3.1415927410125732


class MyVec3(Vec3):
    pass


def same(a, b):
    return (math.isnan(a) and math.isnan(b)) or (a == b and math.copysign(1, a) == math.copysign(1, b))


class RegistrationTest(unittest.TestCase):
    def test_overload_order(self):
        cases = {
            "length": [(2,), (3,), (4,)],
            "length2": [(2,), (3,), (4,)],
            "distance": [(2, 2), (3, 3), (4, 4)],
            "distance2": [(2, 2), (3, 3), (4, 4)],
            "dot": [(2, 2), (3, 3), (4, 4)],
            "orientedAngle": [(2, 2), (3, 3, 3)],
        }
        for name, overloads in cases.items():
            with self.subTest(name=name):
                lines = [line for line in getattr(oe, name).__doc__.splitlines() if line[:1].isdigit()]
                expected = []
                for i, sizes in enumerate(overloads):
                    args = ", ".join(f"arg{j}: glm::vec<{n}, float, (glm::qualifier)0>" for j, n in enumerate(sizes))
                    expected.append(f"{i + 1}. {name}({args}) -> float")
                self.assertEqual(lines, expected)


class ResultsTest(unittest.TestCase):
    def test_table(self):
        nan = math.nan
        inf = math.inf
        cases = [
            (oe.length, (Vec2(3, 4),), 5.0),
            (oe.length, (Vec2(1, 1),), 1.4142135381698608),
            (oe.length, (Vec3(1, 2, 2),), 3.0),
            (oe.length, (Vec3(1, 1, 1),), f32(math.sqrt(3))),
            (oe.length, (Vec4(1, 1, 1, 1),), 2.0),
            (oe.length, (Vec2(-3, -4),), 5.0),
            (oe.length, (Vec2(0, 0),), 0.0),
            (oe.length, (Vec2(2e19, 0),), inf),  # the squared length overflows
            (oe.length, (Vec2(nan, 0),), nan),
            (oe.length2, (Vec2(3, 4),), 25.0),
            (oe.length2, (Vec3(1, 2, 2),), 9.0),
            (oe.length2, (Vec4(1, 2, 3, 4),), 30.0),
            (oe.length2, (Vec2(0.1, 0),), f32(f32(0.1) * f32(0.1))),
            (oe.distance, (Vec2(0, 0), Vec2(3, 4)), 5.0),
            (oe.distance, (Vec2(3, 4), Vec2(0, 0)), 5.0),
            (oe.distance, (Vec3(1, 1, 1), Vec3(2, 3, 3)), 3.0),
            (oe.distance, (Vec4(1, 1, 1, 1), Vec4(2, 2, 2, 2)), 2.0),
            (oe.distance2, (Vec2(0, 0), Vec2(3, 4)), 25.0),
            (oe.distance2, (Vec2(3, 4), Vec2(0, 0)), 25.0),
            (oe.distance2, (Vec3(1, 1, 1), Vec3(2, 3, 3)), 9.0),
            (oe.distance2, (Vec4(0), Vec4(1, 2, 3, 4)), 30.0),
            # Differences are formed before squaring: no cancellation of 1e8.
            (oe.distance2, (Vec2(1e8, 0), Vec2(1e8 + 8, 0)), 64.0),
            (oe.dot, (Vec2(1, 2), Vec2(3, 4)), 11.0),
            (oe.dot, (Vec3(1, 2, 3), Vec3(4, 5, 6)), 32.0),
            (oe.dot, (Vec4(1, 2, 3, 4), Vec4(5, 6, 7, 8)), 70.0),
            (oe.dot, (Vec2(0.1, 0.2), Vec2(0.3, 0.4)), f32(f32(f32(0.1) * f32(0.3)) + f32(f32(0.2) * f32(0.4)))),
            # Summation order ((x + y) + z) and ((x + y) + (z + w)), in single precision.
            (oe.dot, (Vec3(1e8, -1e8, 1), Vec3(1)), 1.0),
            (oe.dot, (Vec4(1e8, 1, -1e8, 1), Vec4(1)), 0.0),
            (oe.dot, (Vec2(inf, 0), Vec2(0, 1)), nan),
            (oe.dot, (MyVec3(1, 2, 3), Vec3(1)), 6.0),
        ]
        for i, (function, args, expected) in enumerate(cases):
            with self.subTest(case=i, function=function.__name__):
                result = function(*args)
                self.assertIs(type(result), float)
                self.assertTrue(same(result, expected), result)

    def test_oriented_angle(self):
        nan = math.nan
        cases = [
            ((Vec2(1, 0), Vec2(0, 1)), HALF_PI_F),
            ((Vec2(0, 1), Vec2(1, 0)), -HALF_PI_F),
            ((Vec2(1, 0), Vec2(1, 0)), -0.0),
            ((Vec2(1, 0), Vec2(-1, 0)), -PI_F),
            ((Vec2(2, 0), Vec2(0, 3)), HALF_PI_F),
            ((Vec2(2, 0), Vec2(3, 0)), -0.0),  # dot 6 clamped to 1
            ((Vec2(-2, 0), Vec2(3, 0)), -PI_F),  # dot -6 clamped to -1
            ((Vec2(0, 0), Vec2(1, 0)), -HALF_PI_F),  # zero determinant
            ((Vec2(1, 0), Vec2(0.5, 0.5)), f32(math.acos(0.5))),
            ((Vec2(1, 0), Vec2(0.5, -0.5)), -f32(math.acos(0.5))),
            ((Vec2(nan, 0), Vec2(1, 0)), nan),
            ((Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1)), HALF_PI_F),
            ((Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, -1)), -HALF_PI_F),
            ((Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(1, 0, 0)), HALF_PI_F),  # k = 0
            ((Vec3(1, 0, 0), Vec3(1, 0, 0), Vec3(0, 0, 1)), 0.0),
            ((Vec3(1, 0, 0), Vec3(-1, 0, 0), Vec3(0, 0, 1)), PI_F),
            ((Vec3(2, 0, 0), Vec3(0, 0, 3), Vec3(0, -1, 0)), HALF_PI_F),  # dot 0, k = 6
            ((Vec3(0, 1, 0), Vec3(0, 0, 1), Vec3(-1, 0, 0)), -HALF_PI_F),
            ((Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(nan, 0, 0)), HALF_PI_F),  # k is NaN
        ]
        for args, expected in cases:
            with self.subTest(args=[repr(a) for a in args]):
                result = oe.orientedAngle(*args)
                self.assertTrue(same(result, expected), result)

    def test_angles_of_a_circle(self):
        # Single-precision dot product and arc cosine of the float argument.
        for degrees in range(-179, 180, 7):
            a = math.radians(degrees)
            y = Vec2(math.cos(a), math.sin(a))
            with self.subTest(degrees=degrees):
                c = f32(f32(1 * y.x) + f32(0 * y.y))
                angle = f32(math.acos(max(-1.0, min(1.0, c))))
                expected = angle if y.y > 0 else -angle
                self.assertEqual(oe.orientedAngle(Vec2(1, 0), y), expected)


class RefusalTest(unittest.TestCase):
    def test_type_errors(self):
        cases = [
            (oe.length, (iVec2(3, 4),)),
            (oe.length, ((3, 4),)),
            (oe.length, ([3, 4],)),
            (oe.length, (None,)),
            (oe.length, (uVec3(1),)),
            (oe.length, ()),
            (oe.length2, (Vec2(1, 2), Vec2(1, 2))),
            (oe.distance, (Vec2(1, 2), Vec3(1, 2, 3))),
            (oe.distance2, (Vec2(1, 2),)),
            (oe.dot, (Vec2(1, 0), Vec3(1, 0, 0))),
            (oe.dot, (Vec4(1), (1, 1, 1, 1))),
            (oe.orientedAngle, (Vec3(1), Vec3(1))),
            (oe.orientedAngle, (Vec2(1), Vec2(1), Vec2(1))),
            (oe.orientedAngle, (Vec2(1), Vec3(1), Vec3(1))),
        ]
        for function, args in cases:
            with self.subTest(function=function.__name__, args=args):
                with self.assertRaises(TypeError):
                    function(*args)

    def test_no_keywords(self):
        with self.assertRaises(TypeError):
            oe.length(v=Vec2(1, 2))


if __name__ == "__main__":
    unittest.main()
